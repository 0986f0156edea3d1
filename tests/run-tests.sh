#!/usr/bin/env bash
# Runs the test suite of a build directory under Wine, tests side by side:
#   tests/run-tests.sh BUILD_DIR [--programs FOLDER] [ctest arguments...]
# Sets up N workers in a temporary folder (ORB_TEST_WORKERS, by default one
# per core and at least two, never more than there are tests to run), each a
# world of its own: a fresh Wine prefix with its own Wine server and services
# (started detached, so ctest does not wait on their output), an Xvfb screen,
# the portable drive E: (label ORBTEST) and a second one G: (label ORBTEST2),
# removable drives on folders, or with ORB_TEST_FS=exfat (or fat32) on fresh
# exFAT (FAT32) images as customers' sticks are (scripts/wine-env.sh says why
# fat32 is not usable), the fault drive F: and the link drive H:. ctest runs
# the tests N at a time and gives each test one worker (resource allocation,
# tests/in-worker.sh), so two tests never share a registry, a drive or a
# screen. ORB_TEST_WORKERS=1 runs one test at a time in one world, as a
# failure is reproduced alone. Everything is removed again at the end, also
# when interrupted.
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
workers_dir=$work/workers
mkdir -p "$workers_dir"

# A fault test that was interrupted may leave its file system mounted.
orb_on_cleanup() {
  local fdrive
  for fdrive in "$workers_dir"/*/fdrive; do
    [ -d "$fdrive" ] || continue
    if grep -qs " $fdrive fuse" /proc/mounts; then orb_fat_unmount "$fdrive" || true; fi
    while mountpoint -q "$fdrive" 2>/dev/null; do umount -l "$fdrive" || break; done
  done
}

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
# What every worker shares: the letters, the run's work folder (the U3
# package is built there once), where the workers and the case reports are.
export ORB_TEST_DRIVE=E: ORB_TEST_DRIVE_ALIAS=I: ORB_TEST_DRIVE2=G: ORB_LINK_DRIVE=H: ORB_FAULT_DRIVE=F:
export ORB_TEST_WORK_UNIX="$work" ORB_TEST_WORKERS_DIR="$workers_dir" ORB_TEST_CASES_DIR="$work/cases"
mkdir -p "$work/cases"

# orb_worker_images ID: the worker's portable drives as images where asked (in
# this shell, so that the clean-up unmounts and checks them), and its screen.
orb_worker_images() {
  local dir=$workers_dir/$1
  mkdir -p "$dir"
  orb_screen 1024x768x24 "$dir/display"
  echo "$DISPLAY" > "$dir/display-name"
  local drive folder label letter kind
  for drive in drive:ORBTEST:E drive2:ORBTEST2:G; do
    IFS=: read -r folder label letter <<< "$drive"
    kind=folder
    if orb_fat_mount "$dir/$folder" "$label" 512; then
      kind=$orb_fat_fs
    elif [ "$1" = 1 ]; then
      echo "Drive $letter: of each worker is a plain folder, not FAT: $orb_fat_reason"
    fi
    echo "$kind" > "$dir/$folder.kind"
  done
  mkdir -p "$dir/fdrive" "$dir/linkdrive"
  orb_prefixes+=("$dir/prefix")
}

# orb_worker_prefix ID: the worker's prefix, its drives and services (run in
# the background, several at a time), then the file in-worker.sh reads.
orb_worker_prefix() {
  local id=$1 dir=$workers_dir/$1
  DISPLAY=$(cat "$dir/display-name")
  export DISPLAY
  orb_prefix "$dir/prefix"
  local kind1 kind2
  kind1=$(cat "$dir/drive.kind") kind2=$(cat "$dir/drive2.kind")
  orb_drive e: "$dir/drive" ORBTEST removable
  if [ "$kind1" = exfat ]; then orb_drive_without_device e:; fi
  # The stick of E: under another letter, as the next PC gives it.
  orb_drive i: "$dir/drive" "" removable
  if [ "$kind1" = exfat ]; then orb_drive_without_device i:; fi
  orb_drive g: "$dir/drive2" ORBTEST2 removable
  if [ "$kind2" = exfat ]; then orb_drive_without_device g:; fi
  # A removable drive F: without a label; the fault tests mount a file system of
  # their own over the folder (tests/faults/run-fault-case.sh).
  orb_drive f: "$dir/fdrive" "" removable
  if [ "${ORB_TEST_FS:-folder}" = exfat ]; then orb_drive_without_device f:; fi
  # A removable drive H: that can hold directory links ("ln -s"), which FAT cannot.
  orb_drive h: "$dir/linkdrive" ORBLINKS removable
  orb_services
  {
    printf 'export ORB_TEST_WORKER=%q WINEPREFIX=%q DISPLAY=%q\n' "$id" "$WINEPREFIX" "$DISPLAY"
    # Wine's settings of the prefix as well: without them a program that crashes
    # gets the crash handler's window, which holds it (and whoever waits for it).
    printf 'export WINEDEBUG=%q WINEDLLOVERRIDES=%q WINEARCH=%q\n' "$WINEDEBUG" "$WINEDLLOVERRIDES" "$WINEARCH"
    printf 'export ORB_TEST_DRIVE_UNIX=%q ORB_TEST_DRIVE_KIND=%q\n' "$dir/drive" "$kind1"
    printf 'export ORB_TEST_DRIVE2_UNIX=%q ORB_TEST_DRIVE2_KIND=%q\n' "$dir/drive2" "$kind2"
    printf 'export ORB_LINK_DRIVE_UNIX=%q ORB_FAULT_DRIVE_UNIX=%q\n' "$dir/linkdrive" "$dir/fdrive"
  } > "$dir/env.tmp"
  mv "$dir/env.tmp" "$dir/env"
}

# orb_start_workers FIRST LAST: sets those workers up side by side; the ones
# that came up are added to $ready. A worker whose set-up failed is left out,
# saying why (the run fails only when none is left).
ready=()
orb_start_workers() {
  local id pids=()
  for id in $(seq "$1" "$2"); do orb_worker_images "$id"; done
  for id in $(seq "$1" "$2"); do
    ( orb_worker_prefix "$id" ) > "$workers_dir/$id/setup.log" 2>&1 &
    pids+=("$!")
  done
  for id in $(seq "$1" "$2"); do
    if wait "${pids[$((id - $1))]}"; then
      ready+=("$id")
    else
      echo "Worker $id could not be set up and is left out:" >&2
      sed 's/^/    /' "$workers_dir/$id/setup.log" >&2
    fi
  done
}

# The first worker's world is also the world of everything ctest runs outside
# a test (the discovery of the test programs' cases).
started=$(date +%s)
orb_start_workers 1 1
[ ${#ready[@]} -eq 1 ] || orb_die "the first worker could not be set up"
source "$workers_dir/1/env"

workers=${ORB_TEST_WORKERS:-$(nproc 2>/dev/null || echo 2)}
[[ "$workers" =~ ^[1-9][0-9]*$ ]] || orb_die "ORB_TEST_WORKERS must be a whole number of 1 or more"
[ -n "${ORB_TEST_WORKERS:-}" ] || [ "$workers" -ge 2 ] || workers=2
# No more workers than there are tests to run.
selected=$(ctest --test-dir "$build" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: *//p')
if [ "${selected:-}" = 0 ]; then
  orb_die "no test matches: $* (the cases of an in-process test program run in one test named after the program, for example -R registry_tests; ctest -N lists them)"
fi
if [[ "${selected:-}" =~ ^[0-9]+$ ]] && [ "$selected" -lt "$workers" ]; then
  workers=$selected
fi
if [ "$workers" -gt 1 ]; then orb_start_workers 2 "$workers"; fi
workers=${#ready[@]}
{
  printf '{"version":{"major":1,"minor":0},"local":[{"worker":['
  separator=""
  for id in "${ready[@]}"; do
    printf '%s{"id":"%s","slots":1}' "$separator" "$id"
    separator=","
  done
  printf ']}]}\n'
} > "$work/resources.json"
echo "Workers: $workers, each with its own Wine prefix, screen and drives (set up in $(( $(date +%s) - started )) s)"

# Every test runs once: a test that fails now and then is a fault to find.
status=0
ctest --test-dir "$build" --output-on-failure -j "$workers" --resource-spec-file "$work/resources.json" "$@" ||
  status=$?
# The cases of the test programs that ran in one process, each by name.
python3 "$root/tests/print-cases.py" "$work/cases" || status=1
exit $status
