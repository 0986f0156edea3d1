#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures, checks
# that the build is reproducible, runs every test under Wine in a prefix of its
# own, and then the end-to-end tests once more against the 32-bit programs.
#   scripts/test.sh [ctest arguments...]   (arguments go to the 64-bit run only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/check-reproducible.sh" "$root/build/i686"
"$root/scripts/package.sh"
status=0
"$root/tests/run-tests.sh" "$root/build/x86_64" "$@" || status=$?

# The session and fault groups once more on exFAT images, the file system of
# every stick over 32 GB (tests/run-tests.sh makes them; the groups that fill
# the drive or remount it read-only keep their tmpfs).
exfat_selection='^faults\.|^(RunEndToEnd|CleanupAndStop|U3Lifecycle)\.'
echo "=== The session and fault groups on exFAT (ORB_TEST_FS=exfat)"
ORB_TEST_FS=exfat "$root/tests/run-tests.sh" "$root/build/x86_64" -R "$exfat_selection" || status=$?


# The end-to-end tests again, against the 32-bit programs (the test programs
# stay 64-bit): every test that starts orbwusb.exe or lokset.exe or reads their
# resources, the fault matrix included (about 7 minutes here; each start of a
# 32-bit program costs a second or more under the emulation). On a slow machine
# ORB_I686_TESTS=selection runs a subset that still reaches every action and
# every drive kind, the ODBC installer with the 32-bit driver, the progress
# window, the lokset dialog, the hand-over, the version resources and one group
# of the fault matrix.
i686_all='^(RunEndToEnd|LauncherRunWindow|HostConfig|Update|Starts|CleanupAndStop|BankData|EmptyPath|LinkedFolders|UnicodeSettings|LoksetDialogTest|LoksetTmpDirTest|LoksetHandOver|LoksetResources|VersionInfo|U3Package|U3Lifecycle|Support)\.|^faults\.'
i686_selection='^(RunEndToEnd\..*|LauncherRunWindow\..*|VersionInfo\..*|LoksetResources\..*|LoksetHandOver\..*'\
'|HostConfig\.(U3PreparesRegistryFilesAndDocuments|DeviceTypeAndPathsPerSwitch)'\
'|CleanupAndStop\.(U3CleanupRemovesExactlyWhatWasCopied|UsbAndMIdentityCleanupRemoveNoFile|U3AppStopSavesSettingsAndKernelData|UsbAppStopSavesTheSnapshotOnly|WholeSessionRestoresTheSettingsOnAFreshHost)'\
'|Update\.CopiesIntoTheGivenFolderOnly|BankData\.MovedOntoTheDriveReplacingItsEarlierContent'\
'|LoksetDialogTest\.(ValidCodeIsWrittenAndClosesTheDialog|InvalidEntryShowsTheMessageBoxAndKeepsTheDialog|CancelWritesNone|WindowMatchesItsTemplate)'\
'|LoksetTmpDirTest\.FolderIsRenamedAndRecorded|faults\.DriveFull)$'
selection=$i686_all
[ "${ORB_I686_TESTS:-}" = selection ] && selection=$i686_selection
echo "=== The end-to-end tests against the 32-bit programs (build/i686)"
"$root/tests/run-tests.sh" "$root/build/x86_64" --programs "$root/build/i686" -R "$selection" || status=$?
exit $status
