#!/usr/bin/env bash
# Installs the .deb into this machine with apt-get, runs the installed /usr/bin/lorvane (caption,
# WM_CLASS and icon, closing with status 0, no GL library linked), finds its manual page, and
# removes the package again. Needs root: skipped otherwise, and where another lorvane package is
# installed, which it would replace.
set -euo pipefail
packages=$1 viewer_tests=$2
if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a package into the machine needs root"
  exit 77
fi
# One package test on the machine at a time, whichever build tree it comes from (in /var/tmp,
# which scripts/debian-root.sh's runs in one root share; each has a /tmp of its own).
exec 9>/var/tmp/lorvane-apt-install-test.lock
flock 9
installed() { dpkg-query -W -f='${Status}' lorvane 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
  echo "skipped: a lorvane package is already installed here (apt-get remove lorvane to run this)"
  exit 77
fi
apt=(apt-get -o DPkg::Lock::Timeout=300 -y -qq)
remove() { if installed; then DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge lorvane >/dev/null; fi; }
trap remove EXIT
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "$packages"/lorvane_*.deb \
  >/dev/null
[ "$(man -w lorvane)" = /usr/share/man/man1/lorvane.1.gz ]
# The three tests by name; a renamed one must not pass by running nothing.
tests=ViewerTest.RunsMaximisedWithTheRateCaptionAndClosesWithStatusZero
tests+=:ViewerTest.TheWindowHasTheDesktopEntrysClassAndTheIcon:ViewerBinary.LinksNeitherGLNorGLU
out=$(LORVANE_BINARY=/usr/bin/lorvane \
  LORVANE_DESKTOP_ENTRY=/usr/share/applications/org.lorvane.Lorvane.desktop \
  "$viewer_tests" --gtest_brief=1 --gtest_filter="$tests" 2>&1) || { echo "$out"; exit 1; }
echo "$out"
grep -q 'PASSED  \] 3 tests' <<<"$out"
