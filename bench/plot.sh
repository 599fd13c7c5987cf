#!/usr/bin/env bash
# Draws the benchmark's frame rates from its table (bench/RESULTS.md, or a run's log) with
# gnuplot: frames per second and ms per megapixel by window size, the viewer beside the
# reference, mono and anaglyph (-stereo).
#   bench/plot.sh TABLE PICTURE.png
set -euo pipefail
table=$1
picture=$2
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# The table's rows: size, mode, viewer fps, reference fps, viewer ms/MP, reference ms/MP.
awk '$1 ~ /^[0-9]+x[0-9]+$/ && ($2 == "mono" || $2 == "stereo") && NF >= 6 {
  print NR, $1, $2, $3, $4, $5, $6 }' "$table" |
  sort -k3,3 -k1,1n |
  awk '{ if ($3 != mode && NR > 1) printf "\n\n"; mode = $3; print $2, $4, $5, $6, $7 }' >"$data"
if [ ! -s "$data" ]; then
  echo "plot: no frame-rate rows in $table" >&2
  exit 1
fi
when=$(grep -om1 '20[0-9-]* [0-9:]* UTC' "$table" || true)
# Blocks: 0 mono, 1 stereo; columns: size, viewer fps, reference fps, viewer ms/MP, ref ms/MP.
gnuplot <<GNUPLOT
set terminal pngcairo size 1000,420 font "DejaVu Sans,10"
set output "$picture"
set multiplot layout 1,2 title "Lorvane beside the reference renderer, llvmpipe${when:+, $when}"
set grid ytics
set xtics rotate by 0
set offsets 0.2, 0.2, 0, 0
set style line 1 lc rgb "#1f6fb4" lw 2 pt 7 ps 1.1
set style line 2 lc rgb "#1f6fb4" lw 2 dt 2 pt 6 ps 1.3
set style line 3 lc rgb "#c0392b" lw 2 pt 5 ps 1.1
set style line 4 lc rgb "#c0392b" lw 2 dt 2 pt 4 ps 1.3
set title "frames per second"
set key bottom left
set yrange [0:*]
set xlabel "window"
plot "$data" index 0 using 0:2:xtic(1) with linespoints ls 1 title "viewer, mono", \
     "" index 0 using 0:3 with linespoints ls 2 title "reference, mono", \
     "" index 1 using 0:2 with linespoints ls 3 title "viewer, -stereo", \
     "" index 1 using 0:3 with linespoints ls 4 title "reference, -stereo"
set title "ms per megapixel (lower is faster)"
set key top right
set logscale y
set yrange [*:*]
plot "$data" index 0 using 0:4:xtic(1) with linespoints ls 1 title "viewer, mono", \
     "" index 0 using 0:5 with linespoints ls 2 title "reference, mono", \
     "" index 1 using 0:4 with linespoints ls 3 title "viewer, -stereo", \
     "" index 1 using 0:5 with linespoints ls 4 title "reference, -stereo"
unset multiplot
GNUPLOT
echo "plot: wrote $picture" >&2
