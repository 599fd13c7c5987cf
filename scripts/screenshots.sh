#!/usr/bin/env bash
# Remakes the README's pictures: the viewer in mono and with -stereo, each on an Xvfb of its own
# at a fixed size (scripts/with_display.sh; no window manager, so the window fills the screen),
# taken once the caption shows its second frame rate, into docs/mono.png and docs/stereo.png.
# Every wait has a limit; a step that fails says which and leaves no viewer or Xvfb behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=60  # seconds for any one wait: only a fault takes that long

fail() {
  echo "screenshots: $*" >&2
  exit 1
}

# On the display with_display.sh made: name, viewer arguments...
shoot() {
  local dir=$1 name=$2
  shift 2
  # A fixed numeric locale, so that the caption and the panel read the same on every machine.
  LC_ALL=C.UTF-8 "$dir/src/app/lorvane" "$@" &
  viewer=$!
  trap 'kill "$viewer" 2>/dev/null; wait "$viewer" 2>/dev/null || true' EXIT
  trap 'exit 1' INT TERM HUP
  local window first second
  window=$(timeout "$limit" xdotool search --sync --name 'FPS' | head -n 1) || true
  [ -n "$window" ] || fail "$name: the viewer showed no frame rate within $limit s"
  # The first rate counts the start-up; the picture waits for the next caption, which xprop
  # reports as it changes.
  first=$(timeout "$limit" xprop -id "$window" WM_NAME) || fail "$name: cannot read the caption"
  second=$( (timeout "$limit" xprop -spy -id "$window" WM_NAME || true) |
    grep -m 1 -v -x -F "$first" || true)
  [ -n "$second" ] || fail "$name: the caption showed no second frame rate within $limit s"
  timeout "$limit" import -window "$window" -strip "$root/docs/$name.png" ||
    fail "$name: import could not take the window"
  echo "screenshots: wrote docs/$name.png"
}

if [ "${1:-}" = --shoot ]; then
  shift
  shoot "$@"
  exit
fi

"$root/scripts/setup.sh" pictures
dir=$(LORVANE_TARGET=lorvane "$root/scripts/build.sh" Release | tail -n 1)
mkdir -p "$root/docs"
for picture in "mono" "stereo -stereo"; do
  # shellcheck disable=SC2086 # the name, then the viewer's arguments
  env -u DISPLAY LORVANE_XVFB_SCREEN=960x600x24 \
    "$root/scripts/with_display.sh" "$0" --shoot "$dir" $picture
done
