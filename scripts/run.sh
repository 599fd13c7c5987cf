#!/usr/bin/env bash
# Sets everything up, builds and runs the viewer; arguments go to the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" Release | tail -n 1)
exec "$dir/src/app/lorvane" "$@"
