#!/usr/bin/env bash
# The kill-point sweep of the application stop with many points (ctest runs a
# handful):  tests/faults/kill-sweep.sh BUILD_DIR [POINTS]
# Prints how many runs were cut, and how many left the old or the new snapshot.
set -euo pipefail
build=${1:?usage: kill-sweep.sh BUILD_DIR [POINTS]}
export ORB_FAULT_KILL_POINTS=${2:-40}
exec "$(dirname "$0")/../run-tests.sh" "$build" -R '^faults\.KillPoints$' -V
