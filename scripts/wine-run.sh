#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix given first, which it makes on first use
# (about 14 s, once per build folder) with a virtual desktop of 1280x1024: without a window
# manager, DestroyWindow waits some 2 s for one, on a virtual desktop it takes milliseconds.
# The tests run every Windows program through it, and it is the way to run lorvane.exe here.
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
# Wine takes only an absolute prefix.
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# Under Wine the GL driver is Linux's Mesa, whose llvmpipe allocates and frees some 23 MiB of
# scene blocks every pass through the Linux side's glibc. With glibc's default trim threshold
# that memory goes back to the kernel after every frame and is faulted in again on the next,
# which halves the frame rate. The Linux edition raises the threshold with mallopt as it
# starts; a Windows program cannot, so its launcher does.
export MALLOC_TRIM_THRESHOLD_=${MALLOC_TRIM_THRESHOLD_:-268435456}
if [ ! -e "$prefix/.lorvane-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -e "$prefix/.lorvane-ready" ]; then
      # No Mono or Gecko: neither is used, and their installers would ask.
      WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
      # A crashing program ends; no debugger dialog waits for a user who is not there.
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.lorvane-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
