#!/usr/bin/env bash
# Screenshots of lokset's dialog on a virtual screen, for looking at by eye:
#   scripts/lokset-screenshots.sh BUILD_DIR OUT_DIR
# Writes OUT_DIR/lokset-empty.png (fresh dialog), lokset-preset.png (started
# with 87654321) and lokset-invalid.png (the message box after an empty entry).
# Uses its own Wine prefix and Xvfb screen and removes them afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: lokset-screenshots.sh BUILD_DIR OUT_DIR}" && pwd)
mkdir -p "${2:?usage: lokset-screenshots.sh BUILD_DIR OUT_DIR}"
out=$(cd "$2" && pwd)

source "$root/scripts/wine-env.sh"
LOKSET="$build/lokset.exe"
ANSWERER="$build/tests/tools/msgbox_answerer/msgbox_answerer.exe"
CAPTION="Orbana Software Setup"
orb_work loksetshot
orb_screen 800x600x24
orb_prefix "$orb_work_dir/prefix"
orb_services

shoot() { sleep 0.5; import -window root "$out/$1"; echo "wrote $out/$1"; }

orb_wine "$LOKSET" 87654321 >/dev/null 2>&1 &
lokset=$!
orb_wine "$ANSWERER" --wait-window "$CAPTION"
shoot lokset-preset.png
orb_wine "$ANSWERER" --click "$CAPTION" 2
wait $lokset

orb_wine "$LOKSET" >/dev/null 2>&1 &
lokset=$!
orb_wine "$ANSWERER" --wait-window "$CAPTION"
shoot lokset-empty.png
orb_wine "$ANSWERER" --click "$CAPTION" 1
orb_wine "$ANSWERER" --hold 3000 &
answerer=$!
sleep 1.5
shoot lokset-invalid.png
wait $answerer
orb_wine "$ANSWERER" --click "$CAPTION" 2
wait $lokset
