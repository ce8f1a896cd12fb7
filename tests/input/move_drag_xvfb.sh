#!/usr/bin/env bash
# The "move" button under a real X server (Xvfb): a drag made of quick
# pointer steps, faster than the window can follow, leaves the window exactly
# as far from where it was as the pointer went, with the pointer still on the
# button; the place is stored in "windowpos" and the next run opens there.
# And the keypad with NumLock off, as the X server sends it: KP_Down and
# KP_Enter follow the same link as Down and Return.
#
#   tests/input/move_drag_xvfb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb=
viewer=
trap 'if [ -n "$viewer" ]; then kill "$viewer" 2>/dev/null || true; fi
      if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

cp "$build/magazine/zanto.res" "$work/"
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=\nfullscreen=0\nsamplerate=nosound\n' \
  > "$work/config/settings.ini"
export ZANTO_CONFIG_DIR="$work/config" ZANTO_SCALE=1 SDL_AUDIODRIVER=dummy
# A sanitized build checks for leaks at exit. Under a real X server the
# system's libraries (D-Bus, Xlib) keep memory to the end of the process,
# where their stacks cannot be told from ours; the viewer's own leaks are
# checked by the headless tests, this one looks at the window only.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
unset SDL_VIDEODRIVER

# A display of our own: another run may take the same number at the same
# moment, so a server that does not answer is given up for another number.
for attempt in $(seq 10); do
  display=:$((200 + RANDOM % 300))
  [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ] && continue
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break 2; sleep 0.1; done
  kill "$xvfb" 2>/dev/null || true
  xvfb=
done
[ -n "$xvfb" ] || { echo "FAIL: no X server could be started" >&2; exit 1; }
export DISPLAY=$display

fail() { echo "FAIL: $*" >&2; [ -s "$work/err" ] && tail -20 "$work/err" >&2; exit 1; }

start_viewer() {
  (cd "$work" && exec "$build/zanto" nocover >"$work/out" 2>"$work/err") &
  viewer=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name 'Zanto' | head -1)
  [ -n "$window" ] || fail "no window"
  sleep 2  # the first screen is built after the window appears
}

# Waits up to 30 s for a command to succeed (a loaded machine can be slow).
wait_for() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}
window_at() { [ "$(position)" = "$1 $2" ]; }
followed_a_link() { grep -q '^link! ' "$work/out"; }

position() {  # the window's top-left corner on the desktop: "X Y"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$X $Y"
}

stop_viewer() {
  xdotool key --window "$window" q
  for _ in $(seq 300); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
  wait "$viewer" || fail "the viewer ended with status $?"
  viewer=
}

start_viewer
read -r x0 y0 < <(position)
# The demo panel's "move" button lies at 664, 14 on the 800 x 600 screen.
px=$((x0 + 670)); py=$((y0 + 20))
xdotool mousemove "$px" "$py"; sleep 0.3
xdotool mousedown 1; sleep 0.3
# Three steps at once, -300, -20 in all, as a quick hand makes them.
xdotool mousemove $((px - 100)) $((py - 7)) mousemove $((px - 200)) $((py - 13)) mousemove $((px - 300)) $((py - 20))
wait_for window_at $((x0 - 300)) $((y0 - 20)) || true
xdotool mouseup 1; sleep 0.5
read -r x1 y1 < <(position)
eval "$(xdotool getmouselocation --shell)"
[ "$x1" -eq $((x0 - 300)) ] && [ "$y1" -eq $((y0 - 20)) ] ||
  fail "pointer moved -300,-20 but the window $((x1 - x0)),$((y1 - y0))"
[ $((X - x1)) -eq 670 ] && [ $((Y - y1)) -eq 20 ] ||
  fail "the pointer ended at $((X - x1)),$((Y - y1)) in the window, not on the button at 670,20"
xdotool key --window "$window" Down Return
wait_for followed_a_link || true
main_keys=$(grep '^link! ' "$work/out" || true)
stop_viewer
grep -qx "windowpos=$x1,$y1" "$work/config/settings.ini" || fail "windowpos not stored: $(cat "$work/config/settings.ini")"

# The next run opens where the window was left.
start_viewer
read -r x2 y2 < <(position)
[ "$x2" -eq "$x1" ] && [ "$y2" -eq "$y1" ] || fail "the next run opened at $x2,$y2, not at $x1,$y1"
xdotool key --window "$window" KP_Down KP_Enter
wait_for followed_a_link || true
keypad_keys=$(grep '^link! ' "$work/out" || true)
stop_viewer
[ -n "$main_keys" ] || fail "Down and Return followed no link"
[ "$keypad_keys" = "$main_keys" ] || fail "KP_Down, KP_Enter gave [$keypad_keys], Down, Return [$main_keys]"
# A window moved by other means (a window manager; here xdotool) is
# remembered as well, when the viewer ends.
start_viewer
xdotool windowmove --sync "$window" 50 60; sleep 0.5
stop_viewer
grep -qx "windowpos=50,60" "$work/config/settings.ini" || fail "windowpos after windowmove: $(cat "$work/config/settings.ini")"
echo "ok: the window followed the pointer to $x1,$y1 and opened there again; the keypad followed $keypad_keys"
