#!/usr/bin/env bash
# The benchmark: sets up, builds Release with the bench targets, and runs the viewer beside the
# reference renderer, each run on an Xvfb of its own; prints one table.
#   bench/run.sh            full run (9 pairs, about 6 minutes)
#   bench/run.sh --quick    3 pairs and shorter stretches
# Further arguments go to lorvane_bench (e.g. --pairs=7). The table is also kept, with every
# run's figures, in build/release/bench/last-run.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
dir=$("$root/scripts/build.sh" Release -DLORVANE_BENCH=ON | tail -n 1)
exec "$dir/bench/lorvane_bench" \
  --viewer="$dir/src/app/lorvane" \
  --reference="$dir/bench/lorvane_reference" \
  --probe="$dir/bench/liblorvane_probe.so" \
  --timer-check="$dir/bench/lorvane_timer_check" \
  --log="$dir/bench/last-run.log" \
  "$@"
