#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures, runs
# every test under Wine in a prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
"$root/tests/run-tests.sh" "$root/build/x86_64" "$@"
