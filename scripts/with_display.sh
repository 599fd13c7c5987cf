#!/usr/bin/env bash
# Runs a command with an X display: the one set in DISPLAY, or a private Xvfb started here, its
# screen LORVANE_XVFB_SCREEN (by default 1280x1024x24).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# Xvfb picks a free display number itself and writes it once it takes connections: two of these
# started at once cannot pick the same one, and nothing runs before the server is up.
# -noreset: by default the server resets whenever its last client leaves, and a client that
# connects meanwhile is refused; the tests' short-lived X clients (wine-run.sh's xprop and
# xdpyinfo, one Wine process after another) follow each other closely enough to meet that.
# setpriv --pdeathsig: the server ends with this script, also when it is killed outright (a
# test's timeout), when the trap below cannot run.
fifo=$(mktemp -u)
mkfifo "$fifo"
setpriv --pdeathsig TERM Xvfb -displayfd 3 -noreset \
  -screen 0 "${LORVANE_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'rm -f "$fifo"; kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
if ! read -r -t 60 n <"$fifo"; then
  echo "with_display.sh: Xvfb did not start within 60 s (is the xvfb package installed?)" >&2
  exit 1
fi
export DISPLAY=":$n"
"$@"
