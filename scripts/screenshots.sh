#!/usr/bin/env bash
# Remakes the README's pictures: the viewer in mono and with -stereo, each on an Xvfb of its own
# at a fixed size (no window manager, so the window fills the screen), taken once the caption
# shows its second frame rate, into docs/mono.png and docs/stereo.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" pictures
dir=$(LORVANE_TARGET=lorvane "$root/scripts/build.sh" Release | tail -n 1)
mkdir -p "$root/docs"

shoot() {  # name, viewer arguments...
  local name=$1 n
  shift
  for n in $(seq 130 170); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 960x600x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 100); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  # A fixed numeric locale, so that the caption and the panel read the same on every machine.
  DISPLAY=":$n" LC_ALL=C.UTF-8 "$dir/src/app/lorvane" "$@" &
  local viewer=$!
  local window first
  window=$(DISPLAY=":$n" timeout 20 xdotool search --sync --name 'FPS' | head -n 1)
  first=$(DISPLAY=":$n" xdotool getwindowname "$window")
  while [ "$(DISPLAY=":$n" xdotool getwindowname "$window")" = "$first" ]; do sleep 0.05; done
  DISPLAY=":$n" import -window "$window" -strip "$root/docs/$name.png"
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  echo "screenshots: wrote docs/$name.png"
}

shoot mono
shoot stereo -stereo
