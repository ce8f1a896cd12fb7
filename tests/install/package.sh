#!/usr/bin/env bash
# package.sh BUILD_DIR: makes the Debian package of the build with CPack in a
# scratch folder and checks it with lintian, which must report no error. Its
# dependencies must have come from the shared libraries (SDL among them).
# The exit status is 77 (the test is skipped) only when a tool it needs is
# not installed; scripts/install-deps installs every one of them.
set -u
build=$1
for tool in cpack:cmake lintian:lintian dpkg-shlibdeps:dpkg-dev file:file; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "skipped: ${tool%%:*} is not installed (Debian package ${tool##*:})"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  exit 1
}
deb=$(ls "$scratch"/zanto_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libsdl2' <<<"$depends" || { echo "the dependencies do not name SDL"; exit 1; }
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges'
exit "${PIPESTATUS[0]}"
