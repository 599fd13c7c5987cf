#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (an Xvfb is started when no display is set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" RelWithDebInfo | tail -n 1)
"$root/scripts/with_display.sh" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
