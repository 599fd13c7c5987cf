#!/usr/bin/env bash
# Installs what the viewer needs (only that), builds the viewer (not the tests) and runs it;
# arguments go to the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" viewer
dir=$(LORVANE_TARGET=lorvane "$root/scripts/build.sh" Release | tail -n 1)
exec "$dir/src/app/lorvane" "$@"
