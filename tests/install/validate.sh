#!/usr/bin/env bash
# Checks one kind of the desktop's files with the validator the desktop
# itself trusts:
#   validate.sh desktop FILE      desktop-file-validate
#   validate.sh metainfo FILE     appstreamcli validate, offline
#   validate.sh man FILE...       man's warnings while formatting each page
#   validate.sh mime FILE         update-mime-database on a scratch folder
# The exit status is 77 (the test is skipped) only when the validator is not
# installed; scripts/install-deps installs every one of them.
set -u
kind=$1
shift
need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "skipped: $1 is not installed (Debian package $2)"
    exit 77
  fi
}
case $kind in
  desktop)
    need desktop-file-validate desktop-file-utils
    out=$(desktop-file-validate "$1" 2>&1)
    status=$?
    echo "$out"
    # Hints are advice; errors and warnings fail.
    [ $status -eq 0 ] && ! grep -qE '(error|warning):' <<<"$out"
    ;;
  metainfo)
    need appstreamcli appstream
    appstreamcli validate --no-net --no-color "$1"
    ;;
  man)
    need man man-db
    failed=0
    for page in "$@"; do
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
      if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        failed=1
      fi
      # A page must say what its program is.
      if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | grep -q '^NAME'; then
        echo "$page: no NAME section"
        failed=1
      fi
    done
    exit $failed
    ;;
  mime)
    need update-mime-database shared-mime-info
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    db=$scratch/mime
    mkdir -p "$db/packages"
    cp "$1" "$db/packages/"
    # (The scratch folder is named as a data folder, so the tool has no
    # reason to remark that nothing would search it.)
    out=$(XDG_DATA_HOME=$scratch update-mime-database "$db" 2>&1)
    echo "$out"
    [ -z "$out" ] || exit 1
    # The type is known by its name and by its signature.
    grep -q ':application/x-zanto-magazine:zanto.res' "$db/globs2" || { echo "no glob zanto.res"; exit 1; }
    grep -q 'application/x-zanto-magazine' "$db/magic" || { echo "no magic"; exit 1; }
    grep -aq '|QRXfs2.0|' "$db/magic" || { echo "the signature is not in the magic"; exit 1; }
    ;;
  *)
    echo "validate.sh: unknown kind $kind"
    exit 2
    ;;
esac
