#!/usr/bin/env bash
# The main job: installs what is missing, builds both architectures, packages
# the 32-bit programs and shows a whole portable session of the packaged
# launcher on the embedded sample drive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/package.sh"
"$root/scripts/demo-session.sh"
