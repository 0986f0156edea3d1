#!/usr/bin/env bash
# The main job: installs what is missing, builds both architectures and shows a
# whole portable session of the launcher on the embedded sample drive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/demo-session.sh"
