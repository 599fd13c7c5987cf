#!/usr/bin/env bash
# Cross-builds the Windows edition with MinGW-w64 into build/windows-<type> (Release by
# default; LORVANE_BUILD=<folder> for another place than build/), the tests included; installs
# MinGW-w64 and Wine first when missing. Prints the folder last. The tests run under Wine:
# scripts/with_display.sh ctest --test-dir <folder>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Release}
shift || true
"$root/scripts/setup.sh" windows >&2
dir="${LORVANE_BUILD:-$root/build}/windows-$(echo "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="$type" "$@" >&2
cmake --build "$dir" -j"$(nproc)" >&2
echo "$dir"
