#!/usr/bin/env bash
# Runs the test suite of a build directory under Wine, in a prefix of its own:
#   tests/run-tests.sh BUILD_DIR [--programs FOLDER] [ctest arguments...]
# Sets up a fresh prefix in a temporary folder, the portable drive E: (label
# ORBTEST) and a second one G: (label ORBTEST2), removable drives on folders,
# or with ORB_TEST_FS=exfat (or fat32) on fresh exFAT (FAT32) images as
# customers' sticks are (scripts/wine-env.sh says why fat32 is not usable), an Xvfb screen,
# starts Wine's services detached (so ctest does not wait on their output),
# runs ctest and removes everything again, also when interrupted.
# With --programs the end-to-end tests start orbwusb.exe and lokset.exe from
# FOLDER instead of BUILD_DIR, and register FOLDER's odbc_test_driver.dll: a
# folder of 32-bit programs (an i686 build directory) runs them under 32-bit
# Wine. Where that cannot be set up, the run is skipped with the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-tests.sh BUILD_DIR [--programs FOLDER] [ctest args]}" && pwd)
shift
programs=""
if [ "${1:-}" = --programs ]; then
  programs=$(cd "${2:?--programs needs a folder}" && pwd)
  shift 2
fi

source "$root/scripts/wine-env.sh"
if [ -n "$programs" ]; then
  for file in orbwusb.exe lokset.exe; do
    [ -f "$programs/$file" ] || orb_die "$programs/$file is missing"
  done
  if ! orb_i686_enable; then
    echo "SKIPPED: the runs of the programs in $programs: $orb_i686_reason"
    exit 0
  fi
fi

orb_work orbtest
work=$orb_work_dir
# A fault test that was interrupted may leave its file system mounted.
orb_on_cleanup() {
  if grep -qs " $work/fdrive fuse" /proc/mounts; then orb_fat_unmount "$work/fdrive" || true; fi
  while mountpoint -q "$work/fdrive" 2>/dev/null; do umount -l "$work/fdrive" || break; done
}

# A screen for the windows the programs show.
orb_screen
orb_prefix "$work/prefix"
# The portable drive E: and a second one G: for cases with two sticks on one
# host; as FAT images: no hard links, no access lists, no symbolic links.
orb_fat_drive e: "$work/drive" ORBTEST
drive_kind=$orb_fat_kind
orb_fat_drive g: "$work/drive2" ORBTEST2
# A removable drive F: without a label; the fault tests mount a file system of
# their own over the folder (tests/faults/run-fault-case.sh).
orb_drive f: "$work/fdrive" "" removable
[ "${ORB_TEST_FS:-folder}" = exfat ] && orb_drive_without_device f:
# A removable drive H: that can hold directory links ("ln -s"), which FAT cannot.
orb_drive h: "$work/linkdrive" ORBLINKS removable
orb_services

if [ -n "$programs" ]; then
  # The programs under test side by side with the test driver of their bitness,
  # copied (a program may look beside itself).
  mkdir -p "$work/programs"
  cp "$programs/orbwusb.exe" "$programs/lokset.exe" "$programs/orbstart.exe" "$work/programs/"
  driver=$(find "$programs" -name odbc_test_driver.dll -print -quit)
  [ -n "$driver" ] || orb_die "no odbc_test_driver.dll in $programs (build it there with ORB_BUILD_TESTS=ON)"
  cp "$driver" "$work/programs/"
  export ORB_PROGRAMS_DIR="$work/programs"
  echo "Programs under test: $programs"
fi
export ORB_TEST_DRIVE=E: ORB_TEST_DRIVE_UNIX="$work/drive" ORB_TEST_WORK_UNIX="$work"
export ORB_TEST_DRIVE_KIND=$drive_kind
export ORB_TEST_DRIVE2=G: ORB_TEST_DRIVE2_UNIX="$work/drive2" ORB_TEST_DRIVE2_KIND=$orb_fat_kind
export ORB_LINK_DRIVE=H: ORB_LINK_DRIVE_UNIX="$work/linkdrive"
export ORB_FAULT_DRIVE=F: ORB_FAULT_DRIVE_UNIX="$work/fdrive"
# Every test runs once: a test that fails now and then is a fault to find.
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
exit $status
