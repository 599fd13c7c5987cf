#!/usr/bin/env bash
# Remakes the icon's raster forms from data/icons/org.lorvane.Lorvane.svg: the 48x48 PNG that is
# installed beside the SVG, the same pixels as RGBA bytes for the window's _NET_WM_ICON
# (src/ui/window_icon.inc), and the Windows edition's icon at 16, 32 and 48 pixels
# (data/icons/org.lorvane.Lorvane.ico, linked into lorvane.exe), so that the build needs no
# image converter. Run it after changing the SVG and commit what it writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" pictures
svg="$root/data/icons/org.lorvane.Lorvane.svg"
png="$root/data/icons/org.lorvane.Lorvane-48.png"
rsvg-convert -w 48 -h 48 "$svg" -o "$png"
# -strip: no time stamps, so an unchanged SVG gives an unchanged file.
convert "$png" -strip "$png"
{
  echo "// 48x48 RGBA pixels of data/icons/org.lorvane.Lorvane.svg, rows top down; written by"
  echo "// scripts/icon.sh."
  convert "$png" -depth 8 rgba:- | xxd -i -c 16
} >"$root/src/ui/window_icon.inc"
ico="$root/data/icons/org.lorvane.Lorvane.ico"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 32; do rsvg-convert -w $size -h $size "$svg" -o "$tmp/$size.png"; done
convert "$tmp/16.png" "$tmp/32.png" "$png" -strip "$ico"
echo "icon: wrote $png, $ico and src/ui/window_icon.inc"
