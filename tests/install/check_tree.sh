#!/usr/bin/env bash
# Checks that an installed tree holds the program, its desktop files and its manual page, and
# that every folder in it is 0755.
set -euo pipefail
tree=$1 id=$2
status=0
for f in bin/lorvane share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
  share/man/man1/lorvane.1.gz share/doc/lorvane/copyright share/doc/lorvane/changelog.gz; do
  [ -f "$tree/$f" ] || { echo "missing: $f"; status=1; }
done
[ -x "$tree/bin/lorvane" ] || { echo "not executable: bin/lorvane"; status=1; }
# The PNG's header: width and height, big-endian, at bytes 16 to 23.
png=$tree/share/icons/hicolor/48x48/apps/$id.png
if [ -f "$png" ]; then
  size=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
  [ "$size" = 0000003000000030 ] || { echo "$id.png is not 48x48 (header $size)"; status=1; }
fi
bad=$(find "$tree" -type d ! -perm 0755 -printf '%m %P\n')
[ -z "$bad" ] || { echo "folders not 0755:"; echo "$bad"; status=1; }
exit $status
