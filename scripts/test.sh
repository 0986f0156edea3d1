#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures, checks
# that the build is reproducible, runs every test under Wine side by side (each
# worker of tests/run-tests.sh a world of its own), then the tests labelled
# exfat on exFAT images and the tests labelled programs against the 32-bit
# programs, and prints each pass's time.
#   scripts/test.sh [ctest arguments...]   (arguments go to the 64-bit run only)
# ORB_TEST_WORKERS=N sets the number of workers (default: one per core, at least 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
began=$SECONDS
# ORB_SKIP_SETUP=1 (scripts/bench-tests.sh on a machine that has everything) leaves the packages alone.
[ "${ORB_SKIP_SETUP:-}" = 1 ] || "$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/check-reproducible.sh" "$root/build/i686"
"$root/scripts/package.sh"
status=0
times=("$(printf '%-34s %3d min %02d s' "set-up, builds, package" $(( (SECONDS - began) / 60 )) $(( (SECONDS - began) % 60 )))")
# run_pass NAME COMMAND...: one pass, its time kept for the summary.
run_pass() {
  local name=$1 began=$SECONDS pass_status=0
  shift
  "$@" || pass_status=$?
  [ "$pass_status" -eq 0 ] || status=$pass_status
  times+=("$(printf '%-34s %3d min %02d s%s' "$name" $(( (SECONDS - began) / 60 )) $(( (SECONDS - began) % 60 )) \
              "$([ "$pass_status" -eq 0 ] || echo "  (failed)")")")
}
run_pass "64-bit suite" "$root/tests/run-tests.sh" "$root/build/x86_64" "$@"

# The tests labelled "exfat" once more on exFAT images, the file system of
# every stick over 32 GB (tests/run-tests.sh makes them; the fault groups that
# fill the drive or remount it read-only keep their tmpfs).
echo "=== The tests labelled exfat on exFAT (ORB_TEST_FS=exfat)"
run_pass "exFAT pass" env ORB_TEST_FS=exfat "$root/tests/run-tests.sh" "$root/build/x86_64" -L exfat

# The tests labelled "programs" again, against the 32-bit programs (the test
# programs stay 64-bit): every test that starts orbwusb.exe or lokset.exe or
# reads their resources, the fault matrix included; each start of a 32-bit
# program costs a second or more under the emulation. On a slow machine
# ORB_I686_TESTS=selection runs a subset that still reaches every action and
# every drive kind, the ODBC installer with the 32-bit driver, the progress
# window, the lokset dialog, the hand-over, the version resources and one group
# of the fault matrix.
i686_selection='^(RunEndToEnd\..*|LauncherRunWindow\..*|VersionInfo\..*|LoksetResources\..*|LoksetHandOver\..*'\
'|HostConfig\.(U3PreparesRegistryFilesAndDocuments|DeviceTypeAndPathsPerSwitch)'\
'|CleanupAndStop\.(U3CleanupRemovesExactlyWhatWasCopied|UsbAndMIdentityCleanupRemoveNoFile|U3AppStopSavesSettingsAndKernelData|UsbAppStopSavesTheSnapshotOnly|WholeSessionRestoresTheSettingsOnAFreshHost)'\
'|Update\.CopiesIntoTheGivenFolderOnly|BankData\.MovedOntoTheDriveReplacingItsEarlierContent'\
'|LoksetDialogTest\.(ValidCodeIsWrittenAndClosesTheDialog|InvalidEntryShowsTheMessageBoxAndKeepsTheDialog|CancelWritesNone|WindowMatchesItsTemplate)'\
'|LoksetTmpDirTest\.FolderIsRenamedAndRecorded|faults\.DriveFull)$'
selection=()
[ "${ORB_I686_TESTS:-}" = selection ] && selection=(-R "$i686_selection")
echo "=== The tests labelled programs against the 32-bit programs (build/i686)"
run_pass "32-bit programs" "$root/tests/run-tests.sh" "$root/build/x86_64" --programs "$root/build/i686" \
  -L programs "${selection[@]}"

times+=("$(printf '%-34s %3d min %02d s' "whole command" $(( SECONDS / 60 )) $(( SECONDS % 60 )))")
echo "=== Times (workers: ${ORB_TEST_WORKERS:-one per core, $(nproc) cores}; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${times[@]}"
exit $status
