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

# The tests that start orbwusb.exe and lokset.exe as processes (and read their
# resources), against the 32-bit programs; the test programs stay 64-bit.
e2e='^(RunEndToEnd|LauncherRunWindow|HostConfig|Update|CleanupAndStop|BankData|EmptyPath|LoksetDialogTest|LoksetTmpDirTest|LoksetHandOver|LoksetResources|VersionInfo)\.|^faults\.'
echo "=== The end-to-end tests against the 32-bit programs (build/i686)"
"$root/tests/run-tests.sh" "$root/build/x86_64" --programs "$root/build/i686" -R "$e2e" || status=$?
exit $status
