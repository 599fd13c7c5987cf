#!/usr/bin/env bash
# Runs a command in a Debian root of another release, made from Debian's own packages and set up
# with this checkout's scripts/setup.sh, the checkout bind-mounted at its own path:
#   scripts/debian-root.sh RELEASE [CMD...]     e.g. scripts/debian-root.sh trixie scripts/test.sh
# Without CMD it only makes the root or brings it up to date. The root is kept under
# LORVANE_ROOTS (by default /var/cache/lorvane/roots), named by the release and a hash of
# setup.sh and this script: a change to either makes a new root from nothing, so a package
# dropped from a list cannot stay behind in it; each run upgrades it and runs setup.sh again.
# LORVANE_ROOT_PURPOSES (by default "tests windows") are the purposes set up in it.
# CMD runs as root with the LORVANE_* and CI variables, in private mount, PID and network
# namespaces with a /tmp of its own: nothing stays mounted and no process it started outlives
# it, whatever way it ends, and its X servers cannot meet the host's or another run's.
# Needs root (through sudo otherwise) and mmdebstrap (scripts/setup.sh roots).
set -euo pipefail
self=$(readlink -f "$0")
root=$(cd "$(dirname "$self")/.." && pwd)

# Inside the namespaces (see the end): mounts the checkout and the kernel's file systems into the
# root, then runs the command there.
if [ "${1:-}" = --enter ]; then
  dir=$2
  shift 2
  mounted=()
  unmount() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
  }
  trap unmount EXIT
  bind() {
    mkdir -p "$dir$2"
    mount "${@:3}" "$1" "$dir$2"
    mounted+=("$dir$2")
  }
  # A /tmp of the command's own: runs in the same root at once see neither each other's X lock
  # files and sockets nor what an earlier run left there. First, as the checkout may be in /tmp.
  bind tmpfs /tmp -t tmpfs -o mode=1777
  bind "$root" "$root" --bind
  # A /proc of the new PID namespace: the tests read their children's /proc entries by PID.
  bind proc /proc -t proc
  bind /sys /sys --bind
  bind /dev /dev --bind
  bind /dev/pts /dev/pts --bind
  bind /dev/shm /dev/shm --bind
  if command -v ip >/dev/null; then ip link set lo up 2>/dev/null || true; fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  vars=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  while IFS= read -r v; do
    vars+=("$v")
  done < <(env | grep -E '^(LORVANE_\w*|CI|TERM|LANG)=' || true)
  # Not exec: the mounts are undone when the command ends (the namespace would drop them too).
  status=0
  chroot "$dir" env -i "${vars[@]}" bash -c 'cd "$0" && exec "$@"' "$root" "$@" || status=$?
  exit $status
fi

[ $# -ge 1 ] || {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$self" >&2
  exit 2
}
release=$1
shift
if [ "$(id -u)" != 0 ]; then exec sudo --preserve-env "$self" "$release" "$@"; fi
"$root/scripts/setup.sh" roots

purposes=${LORVANE_ROOT_PURPOSES:-tests windows}
key=$(cat "$root/scripts/setup.sh" "$self" | sha256sum | cut -c1-12)
roots=${LORVANE_ROOTS:-/var/cache/lorvane/roots}
dir=$roots/$release-$key
mkdir -p "$roots"

# In the namespaces: the command without the network (all it needs is installed), the set-up
# with. unshare kills the namespace's first process, and so every process in it, if it is killed.
namespaces=(unshare --mount --pid --fork --kill-child)

# One run at a time makes or updates a root. Runs that use it hold its use lock shared, so that
# no run removes it under them once setup.sh has changed.
exec 8>"$dir.lock" 9>"$dir.use"
flock -s 9
flock 8
if [ ! -e "$dir/.lorvane-ready" ]; then
  rm -rf "$dir"
  start=$SECONDS
  echo "debian-root: making the $release root $dir" >&2
  # policy-rc.d: packages' maintainer scripts start no daemons in the root.
  mmdebstrap --variant=minbase --include=git,sudo,ca-certificates \
    --customize-hook='printf "#!/bin/sh\nexit 101\n" > "$1/usr/sbin/policy-rc.d"' \
    --customize-hook='chmod 755 "$1/usr/sbin/policy-rc.d"' \
    "$release" "$dir" \
    "deb http://deb.debian.org/debian $release main" \
    "deb http://deb.debian.org/debian $release-updates main" \
    "deb http://deb.debian.org/debian-security $release-security main" >&2
  echo "debian-root: made in $((SECONDS - start)) s" >&2
fi
start=$SECONDS
"${namespaces[@]}" -- "$self" --enter "$dir" sh -c 'export DEBIAN_FRONTEND=noninteractive &&
  apt-get update -qq && apt-get -y -qq -o Dpkg::Options::=--force-confnew upgrade &&
  scripts/setup.sh '"$purposes" >&2
touch "$dir/.lorvane-ready"
echo "debian-root: $release up to date and set up ($purposes) in $((SECONDS - start)) s" >&2
flock -u 8
# Roots of an older setup.sh that no run uses any more.
for old in "$roots/$release"-*.use; do
  old=${old%.use}
  [ "$old" != "$dir" ] && [ -e "$old.use" ] || continue
  if exec 7>"$old.use" && flock -n 7; then rm -rf "$old" "$old.lock" "$old.use"; fi
  exec 7>&-
done
[ $# -gt 0 ] || exit 0
exec "${namespaces[@]}" --net -- "$self" --enter "$dir" "$@"
