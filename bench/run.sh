#!/usr/bin/env bash
# The benchmark: sets up, builds Release with the bench targets, and runs the viewer beside the
# reference renderer at four screen sizes, each run on an Xvfb of its own; prints one table.
#   bench/run.sh            full run (8 rounds of frame rates, 30 of start-ups, about 15 minutes);
#                           writes bench/RESULTS.md and draws its frame rates into
#                           bench/results.png (bench/plot.sh)
#   bench/run.sh --quick    one round of short stretches (about a minute): a check, no figures
#                           kept (its picture: build/release/bench/last-run.png)
# Further arguments go to lorvane_bench (e.g. --rounds=9, --startups=40, --startup-only). The progress and the table are also
# kept in build/release/bench/last-run.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" bench >&2
dir=$("$root/scripts/build.sh" Release -DLORVANE_BENCH=ON | tail -n 1)
results=("--results=$root/bench/RESULTS.md")
picture=$root/bench/results.png
for arg in "$@"; do
  if [ "$arg" = "--quick" ]; then
    results=()
    picture=$dir/bench/last-run.png
  fi
done
"$dir/bench/lorvane_bench" \
  --viewer="$dir/src/app/lorvane" \
  --reference="$dir/bench/lorvane_reference" \
  --probe="$dir/bench/liblorvane_probe.so" \
  --log="$dir/bench/last-run.log" \
  "${results[@]}" "$@"
"$root/bench/plot.sh" "$dir/bench/last-run.log" "$picture"
