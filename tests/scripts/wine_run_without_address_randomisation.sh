#!/bin/sh
# A Windows program run through scripts/wine-run.sh runs without address-space randomisation:
# its process's personality has ADDR_NO_RANDOMIZE (0x0040000), so that its heap never takes the
# address at which Wine maps the shared user data.
#   wine_run_without_address_randomisation.sh WINE_RUN PREFIX   (on an X display)
set -eu
run=$1
prefix=$2
# The program waits for a line on its standard input and ends by itself at the end of it, so
# that it never outlives the test, however late the server's end reaches it.
fifo=$(mktemp -u)
mkfifo "$fifo"
"$run" "$prefix" cmd /c "set /p line=" <"$fifo" &
pid=$!
exec 3>"$fifo"
rm -f "$fifo"
# The launcher's process turns into the Wine program's, which Wine names by its Windows
# command line.
tries=0
until tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q '\.exe '; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ]; then echo "no Wine program after 60 s"; break; fi
  sleep 0.1
done
echo "personality: $(cat "/proc/$pid/personality")"
exec 3>&-
wait $pid || true
"$run" "$prefix" --release
