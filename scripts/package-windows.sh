#!/usr/bin/env bash
# Makes the Windows edition's installer and zip: cross-builds it with scripts/build-windows.sh
# (Release by default; what is missing is installed first, makensis included), then runs CPack
# in the build folder. Prints the folder that holds Lorvane-<version>-win64.exe and
# Lorvane-<version>-win64.zip last.
#   scripts/package-windows.sh [Release|Debug|...] [CMAKE OPTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$("$root/scripts/build-windows.sh" "$@" | tail -n 1)
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >&2
echo "$dir/packages"
