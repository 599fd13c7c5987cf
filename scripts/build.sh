#!/usr/bin/env bash
# Configures and builds into build/<type> (Release by default); further arguments go to the
# configure step. LORVANE_TARGET=<target> builds that target and what it needs instead of all;
# LORVANE_BUILD=<folder> puts <type> there instead of in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Release}
shift || true
dir="${LORVANE_BUILD:-$root/build}/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >&2
cmake --build "$dir" -j"$(nproc)" ${LORVANE_TARGET:+--target "$LORVANE_TARGET"} >&2
echo "$dir"
