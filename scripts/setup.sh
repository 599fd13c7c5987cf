#!/usr/bin/env bash
# Installs what Lorvane needs to build, run and test on Debian 12. Idempotent: installs only
# what is missing, and generates the comma-locale the tests use once. LORVANE_SETUP_DOCS=1 adds
# the tools that remake the icon's PNG and the README's pictures (scripts/icon.sh,
# scripts/screenshots.sh); the build and the tests never need them.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config libfltk1.3-dev libx11-dev libgl-dev libglx-dev libglu1-mesa-dev
  # run: GL and GLU are opened at run time, never linked
  libgl1 libglx-mesa0 libgl1-mesa-dri libglu1-mesa libopengl0 fonts-dejavu-core
  # test
  libgtest-dev libxtst-dev xvfb xauth x11-utils xdotool openbox apitrace locales clang libclang-rt-14-dev
  # test: the desktop entry, the AppStream metadata, the manual page and the Debian package
  desktop-file-utils appstream groff-base lintian
  # the Windows edition: cross-built with MinGW-w64 (GoogleTest from its sources), tested under Wine
  g++-mingw-w64-x86-64 googletest wine wine64
)
if [ "${LORVANE_SETUP_DOCS:-}" = 1 ]; then
  packages+=(librsvg2-bin imagemagick xxd)
fi
if [ "${LORVANE_SETUP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$LORVANE_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
