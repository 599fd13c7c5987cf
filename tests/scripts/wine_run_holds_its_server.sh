#!/bin/sh
# scripts/wine-run.sh PREFIX --hold, then programs, then --release: the prefix's server stays
# from one program to the next, past the time in which it ends on its own (some 2 s after the
# last program), so that no program meets it ending; the session's own programs, which stay
# with it, leave a program's output to close as it ends; --release ends the server.
#   wine_run_holds_its_server.sh WINE_RUN PREFIX   (on an X display)
set -eu
run=$1
prefix=$2
"$run" "$prefix" --hold
echo "first: $("$run" "$prefix" cmd /c echo one | tr -d '\r')"
if WINEPREFIX=$prefix timeout 5 wineserver -w; then status=0; else status=$?; fi
echo "waited for the server: $status"
echo "second: $("$run" "$prefix" cmd /c echo two | tr -d '\r')"
"$run" "$prefix" --release
WINEPREFIX=$prefix timeout 60 wineserver -w
echo released
