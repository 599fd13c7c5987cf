#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix given first, which it makes on first use
# (about 14 s, once per build folder). The tests run every Windows program through it, and it is
# the way to run lorvane.exe here.
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#   scripts/wine-run.sh PREFIX --hold      before a run of many programs
#   scripts/wine-run.sh PREFIX --release   after it
# Every Wine program is a client of the prefix's server, which Wine starts with the first and
# which ends on its own about 2 s after the last has gone (Debian starts it with -p0). A program
# that connects just as it ends waits in its listening socket, which the server closes as it
# exits, and dies at once ("wine client error:0: recvmsg: Connection reset by peer"): tests one
# after another, or two at a time, meet that now and then on a loaded machine.
# --hold ends whatever server the prefix has, sets the prefix up for this display, and starts
# one that stays until --release ends it: every program in between meets the same server,
# never one that is starting or ending. The prefix is then the caller's alone.
# The set-up follows the X display (DISPLAY):
# - where a window manager runs, Wine's windows are X windows of their own, which it manages
#   (maximises, closes);
# - where none runs, a Wine virtual desktop as large as the screen holds them: without it a
#   maximised window shows only its restored size, and DestroyWindow waits some 2 s for a
#   window manager.
# In both, Wine's X11 driver takes the screen as 32 bits deep, so that its GL pixel formats come
# from the X server's depth-32 visuals: with depth-24 ones a single-buffered pbuffer with alpha
# (lorvane.exe -stereo) dies on its first flush with an X BadMatch. Wine's desktop itself
# (explorer.exe) cannot be made at that depth, so it keeps the screen's 24.
set -euo pipefail
trap 'echo "wine-run.sh: \"$BASH_COMMAND\" failed (line $LINENO)" >&2' ERR
# Wine's loader sits at 0x7d000000, with no preloader to keep the space above it free, and the
# kernel may start a process's heap anywhere in the 1 GiB above its program: now and then on the
# 64 KiB at 0x7ffe0000 that Wine maps for the shared user data, and the program ends before it
# starts ("err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data:
# c0000018", exit status 1; with WINEDEBUG=-all, without a word). About one start in 3000, which
# a run of the Windows tests meets every few dozen times. Without address-space randomisation
# the heap starts right above the loader; Wine's programs, and those they start, run so, where
# the system lets a process ask for it.
read -r personality </proc/self/personality
if ((!(0x$personality & 0x40000))) && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$0" "$@"
fi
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

# Ending the server writes its registry out to the prefix's files; no display is needed.
if [ "${1:-}" = --release ]; then
  wineserver -k 2>/dev/null || true
  exec wineserver -w
fi

# A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK); the window it
# names carries the same property while it runs.
window_manager() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$id" ] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #"
}
if window_manager; then
  setup=managed
else
  # A display it cannot open ends it with a word, not silently as set -e would.
  if ! info=$(xdpyinfo 2>&1); then
    echo "wine-run.sh: cannot open the X display \"${DISPLAY:-}\": $info" >&2
    exit 1
  fi
  size=$(sed -n '/^ *dimensions:/{s/^ *dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p;q}' <<<"$info")
  setup="desktop ${size:-1280x1024}"
fi

# Wine's commands below leave its server running, which must not hold the lock.
reg() { wine reg "$@" >/dev/null 2>&1 9>&-; }
# The X11 driver's depth, and the desktop for the set-up.
apply_setup() {
  reg add 'HKCU\Software\Wine\X11 Driver' /v ScreenDepth /d 32 /f
  reg add 'HKCU\Software\Wine\AppDefaults\explorer.exe\X11 Driver' /v ScreenDepth /d 24 /f
  if [ "$setup" = managed ]; then
    reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f || true
  else
    # A desktop of its own for each size: Wine keeps a desktop's display mode by its name.
    reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "${setup#desktop }" /f
    reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "${setup#desktop }" /d "${setup#desktop }" /f
  fi
  echo "$setup" >"$prefix/.lorvane-setup"
}
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # The set-up below waits for its own server to end: a held one from a run that never released
  # it (an interrupted ctest) would not.
  if [ "${1:-}" = --hold ]; then wineserver -k 2>/dev/null 9>&- || true; fi
  if [ ! -e "$prefix/.lorvane-ready" ]; then
    # No Mono or Gecko: neither is used, and their installers would ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i >/dev/null 2>&1 9>&-
    # A crashing program ends; no debugger dialog waits for a user who is not there.
    reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    apply_setup
    # Wine records the display's adapters as it boots: booting again in the set-up leaves
    # nothing for a program's first start to change in the registry.
    WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -r >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$prefix/.lorvane-ready"
  fi
  if [ "$(cat "$prefix/.lorvane-setup" 2>/dev/null)" != "$setup" ]; then apply_setup; fi
  if [ "${1:-}" = --hold ]; then
    # The set-up's server goes first (ending it writes the registry out); the held one starts
    # while the lock keeps other programs of the prefix waiting. It takes no terminal, nor the
    # caller's output (ctest would wait for that to close).
    wineserver -k 2>/dev/null 9>&- || true
    wineserver -w 9>&-
    if ! wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
      echo "wine-run.sh: could not start a Wine server to hold for $prefix" >&2
      exit 1
    fi
    # The first program starts the session's own (services, the desktop), which the held server
    # keeps to the end: started by a test, they would keep its output open, and ctest waiting.
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"
if [ "${1:-}" = --hold ]; then exit 0; fi
exec wine "$@"
