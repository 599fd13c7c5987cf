#!/bin/sh
# A Windows program run through scripts/wine-run.sh runs without address-space randomisation:
# its process's personality has ADDR_NO_RANDOMIZE (0x0040000), so that its heap never takes the
# address at which Wine maps the shared user data.
#   wine_run_without_address_randomisation.sh WINE_RUN PREFIX   (on an X display)
set -eu
run=$1
prefix=$2
"$run" "$prefix" cmd /c "ping -n 60 127.0.0.1 >nul" &
pid=$!
# The launcher's process turns into the Wine program's, which Wine names by its Windows
# command line.
tries=0
until tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q '\.exe '; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ]; then echo "no Wine program after 60 s"; break; fi
  sleep 0.1
done
echo "personality: $(cat "/proc/$pid/personality")"
# Ending the server ends the program.
"$run" "$prefix" --release
wait $pid || true
