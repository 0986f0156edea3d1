#!/usr/bin/env bash
# Runs cases of the fault matrix on a portable drive that is a file system of
# its own:
#   run-fault-case.sh [--fs fat|fat32|exfat|tmpfs] TEST_EXE GTEST_FILTER [extra gtest arguments...]
# Mounts over the folder behind the removable drive F: (set up by
# tests/run-tests.sh) a fresh FAT image, as customers' sticks are, or, for the
# cases that need exact free-space figures or a read-only drive, a small
# tmpfs, and serves the test program's requests to fill the drive or make it
# read-only (tmpfs only), or to pull it out, while the program runs under
# Wine. "--fs fat" (the default) takes the image ORB_TEST_FS names (fat32 with
# fusefat, exfat with exfat-fuse) and the tmpfs where it names neither;
# "--fs fat32" and "--fs exfat" ask for that image. Needs root for the mounts;
# without root or outside run-tests.sh it skips with exit code 77.
set -u
fs=fat
if [ "${1:-}" = --fs ]; then
  fs=${2:?--fs needs fat, fat32, exfat or tmpfs}
  shift 2
fi
case "$fs" in
  fat) case "${ORB_TEST_FS:-folder}" in
         fat32|exfat) fs=$ORB_TEST_FS ;;
         *) fs=tmpfs ;;
       esac ;;
  fat32|exfat|tmpfs) ;;
  *) echo "run-fault-case.sh: --fs takes fat, fat32, exfat or tmpfs" >&2; exit 2 ;;
esac
exe=${1:?usage: run-fault-case.sh TEST_EXE GTEST_FILTER}
filter=${2:?usage: run-fault-case.sh TEST_EXE GTEST_FILTER}
shift 2

# ORB_FAULT_FILTER (a rerun by hand) narrows a group to chosen cases: a group
# in shards runs them all in its first shard.
if [ -n "${ORB_FAULT_FILTER:-}" ] && [ -n "${GTEST_TOTAL_SHARDS:-}" ]; then
  if [ "${GTEST_SHARD_INDEX:-0}" != 0 ]; then
    echo "SKIP: ORB_FAULT_FILTER runs its cases in the group's first shard"
    exit 77
  fi
  unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
fi

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the fault matrix mounts file systems of its own and needs root"
  exit 77
fi
if [ -z "${ORB_FAULT_DRIVE_UNIX:-}" ] || [ -z "${WINEPREFIX:-}" ] || [ ! -d "${ORB_FAULT_DRIVE_UNIX}" ]; then
  echo "SKIP: run through tests/run-tests.sh (the drive F: is not set up)"
  exit 77
fi

# A group of cases is one long Wine run; ctest bounds it as well.
ORB_WINE_TIMEOUT=${ORB_FAULT_TIMEOUT:-1500}
source "$(dirname "$0")/../../scripts/wine-env.sh"
mnt=$ORB_FAULT_DRIVE_UNIX
link="$WINEPREFIX/dosdevices/f:"
agent=$(mktemp -d /tmp/orbfault.XXXXXX)
agent_pid=""

cleanup() {
  touch "$agent/quit"
  [ -n "$agent_pid" ] && wait "$agent_pid" 2>/dev/null
  [ -L "$agent/f-link" ] && mv -f "$agent/f-link" "$link"
  if [ "$fs" != tmpfs ]; then
    # A damaged image makes the group's result worthless: fail it.
    orb_fat_unmount "$mnt" || { rm -rf "$agent"; exit 1; }
  else
    while mountpoint -q "$mnt"; do umount "$mnt" 2>/dev/null || umount -l "$mnt" || break; done
  fi
  rm -rf "$agent"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

case "$fs" in
  fat32|exfat)
    if ! ORB_TEST_FS=$fs orb_fat_mount "$mnt" ""; then
      echo "SKIP: no $fs drive F: ($orb_fat_reason)"
      exit 77
    fi ;;
  tmpfs)
    if ! mount -t tmpfs -o "size=${ORB_FAULT_DRIVE_SIZE:-8m},mode=0777" orbfault "$mnt"; then
      echo "SKIP: could not mount a tmpfs over $mnt"
      exit 77
    fi ;;
esac

# One request: a verb from the fixed list below and at most one number.
serve() {
  local verb=$1 arg=${2:-}
  case "$verb" in
    fill)   # leave about arg bytes free
      [ "$fs" = tmpfs ] || return 3
      [[ "$arg" =~ ^[0-9]+$ ]] || return 2
      local free block current
      read -r free block < <(stat -f -c '%a %S' "$mnt")
      current=$(stat -c %s "$mnt/.filler" 2>/dev/null || echo 0)
      local size=$(( current + free * block - arg ))
      [ "$size" -lt 0 ] && size=0
      rm -f "$mnt/.filler"
      [ "$size" -eq 0 ] || fallocate -l "$size" "$mnt/.filler" ;;
    unfill) rm -f "$mnt/.filler" ;;
    free)   [ "$fs" = tmpfs ] || return 3
            read -r a s < <(stat -f -c "%a %S" "$mnt"); echo $(( a * s )) ;;
    ro)     [ "$fs" = tmpfs ] || return 3
            sync; mount -o remount,ro "$mnt" ;;
    rw)     [ "$fs" = tmpfs ] || return 0   # never made read-only
            mount -o remount,rw "$mnt" ;;
    pull)   [ -L "$link" ] && mv -f "$link" "$agent/f-link" ;;
    plug)   [ -L "$agent/f-link" ] && mv -f "$agent/f-link" "$link" ;;
    *)      return 2 ;;
  esac
}

(
  while [ ! -e "$agent/quit" ]; do
    for request in "$agent"/req-*; do
      [ -e "$request" ] || continue
      id=${request##*/req-}
      read -r verb arg < "$request"
      out=$(serve "$verb" "$arg" 2>&1); rc=$?
      rm -f "$request"
      printf '%s\n%s\n' "$rc" "$out" > "$agent/tmp-$id"
      mv -f "$agent/tmp-$id" "$agent/done-$id"
    done
    sleep 0.01
  done
) &
agent_pid=$!

export ORB_FAULT_AGENT_UNIX="$agent"
orb_wine "$exe" --gtest_filter="${ORB_FAULT_FILTER:-$filter}" "$@"
