#!/usr/bin/env bash
# Installs from the system's own Debian packages (Debian 12 or 13) what one purpose needs, and
# only what is missing, so it can run again at any time (apt-get through sudo when not root,
# nothing asked):
#   scripts/setup.sh PURPOSE...
#     viewer    build and run the viewer (scripts/run.sh)
#     tests     build and run the Linux tests, the fuzzer and the sanitizer build, and the
#               locales they use (a comma, a separator of two bytes)
#     windows   cross-build the Windows edition with MinGW-w64, package it and run it under Wine
#               on Xvfb (scripts/build-windows.sh, scripts/package-windows.sh, scripts/wine-run.sh)
#     pictures  remake the README's pictures and the icon (scripts/screenshots.sh, scripts/icon.sh)
#     bench     run the benchmark (bench/run.sh)
#     roots     make a root of another Debian release (scripts/debian-root.sh, which CI runs)
#     all       every purpose above
# scripts/test.sh asks for tests and windows, as CI builds and tests both editions.
# LORVANE_SETUP_EXTRA="pkg ..." adds packages of one's own to any purpose.
set -euo pipefail

# FLTK 1.4 where the release has it (Debian 13), else 1.3; the two -dev packages exclude each
# other. A system whose package lists were never read (none, plain or compressed) reads them
# first.
fltk=libfltk1.3-dev
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  if [ "$(id -u)" != 0 ]; then sudo apt-get update -qq; else apt-get update -qq; fi
fi
if apt-cache show libfltk1.4-dev >/dev/null 2>&1; then fltk=libfltk1.4-dev; fi

# Each purpose lists everything it needs, so that any one of them works on a bare system.
viewer=(
  build-essential cmake "$fltk" libx11-dev libfontconfig-dev libgl-dev libglx-dev
  libglu1-mesa-dev
  # opened at run time, never linked; the panel's font
  libgl1 libglx-mesa0 libgl1-mesa-dri libglu1-mesa libopengl0 fonts-dejavu-core
  # cpack -G DEB: CPack finds the shared-library dependencies only with file
  file
)
# The tests drive the real window on an Xvfb, under openbox and without, through XTEST.
display=(xvfb xauth x11-utils openbox)
tests=(
  "${viewer[@]}" "${display[@]}" libgtest-dev libxtst-dev libxres-dev xdotool apitrace locales
  # the fuzzer
  clang libclang-rt-dev
  # the desktop entry, the AppStream metadata, the manual page and the Debian package
  desktop-file-utils appstream groff-base lintian
)
# With FLTK 1.4 the viewer is run in a Wayland session too (it asks for X11, through Xwayland).
if [ "$fltk" = libfltk1.4-dev ]; then tests+=(weston); fi
# GoogleTest from its sources (googletest), built with the cross compilers; makensis (nsis) for
# the installer. fonts-wine: the font Wine draws its own captions and their buttons with (only
# recommended by wine).
windows=(build-essential cmake g++-mingw-w64-x86-64 googletest wine wine64 fonts-wine nsis
  "${display[@]}")
pictures=("${viewer[@]}" "${display[@]}" xdotool librsvg2-bin imagemagick xxd)
# gnuplot draws the results.
bench=("${viewer[@]}" "${display[@]}" libxtst-dev gnuplot-nox)
# The keyring is only recommended by mmdebstrap.
roots=(mmdebstrap debian-archive-keyring)

usage() {
  # The comment at the top of this file.
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2
  exit 2
}
[ $# -gt 0 ] || usage
packages=()
locale=0
for purpose in "$@"; do
  case $purpose in
  viewer) packages+=("${viewer[@]}") ;;
  tests) packages+=("${tests[@]}") locale=1 ;;
  windows) packages+=("${windows[@]}") ;;
  pictures) packages+=("${pictures[@]}") ;;
  bench) packages+=("${bench[@]}") ;;
  roots) packages+=("${roots[@]}") ;;
  all)
    packages+=("${tests[@]}" "${windows[@]}" "${pictures[@]}" "${bench[@]}" "${roots[@]}")
    locale=1
    ;;
  *)
    echo "setup: no purpose \"$purpose\"" >&2
    usage
    ;;
  esac
done
if [ -n "${LORVANE_SETUP_EXTRA:-}" ]; then
  read -r -a extra <<<"$LORVANE_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests' locales: German for a comma, Pashto for a separator of more than one byte (U+066B).
if [ $locale = 1 ]; then
  generate=0
  for name in de_DE ps_AF; do
    locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$" && continue
    echo "setup: generating the $name.UTF-8 locale" >&2
    "${sudo_cmd[@]}" sed -i "s/^# *\($name.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen || echo "$name.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    generate=1
  done
  if [ $generate = 1 ]; then "${sudo_cmd[@]}" locale-gen >/dev/null; fi
fi
