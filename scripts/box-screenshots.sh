#!/usr/bin/env bash
# Screenshots of the boxes that say why and what to do, for looking at by eye:
#   scripts/box-screenshots.sh BUILD_DIR OUT_DIR
# Each of the launcher's boxes for program files, data sources and failed saves
# is shown by tests/tools/box_preview with the text the launcher puts together
# (box-<kind>.png); then real runs: a U3 configuration of the sample drive,
# whose program folder lacks four files, with no database driver
# (run-copy.png, run-datasources.png).
# Uses its own Wine prefix and Xvfb screen and removes them afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: box-screenshots.sh BUILD_DIR OUT_DIR}" && pwd)
mkdir -p "${2:?usage: box-screenshots.sh BUILD_DIR OUT_DIR}"
out=$(cd "$2" && pwd)

source "$root/scripts/wine-env.sh"
PREVIEW="$build/tests/tools/box_preview/box_preview.exe"
ANSWERER="$build/tests/tools/msgbox_answerer/msgbox_answerer.exe"
orb_work boxshot
orb_screen 1024x768x24
orb_prefix "$orb_work_dir/prefix"
# The sample drive (four program files missing) as E:, for the real run below.
cp -a "$root/samples/drive" "$orb_work_dir/drive"
orb_drive e: "$orb_work_dir/drive" ORBANA removable
orb_services

shoot() { sleep 0.7; import -window root "$out/$1"; echo "wrote $out/$1"; }

for kind in copy copy-main copy-host datasources full full-kernel readonly gone other kept-full starter-gone; do
  orb_wine "$PREVIEW" "$kind" >/dev/null 2>&1 &
  preview=$!
  orb_wine "$ANSWERER" --wait-window "Achtung!" --timeout 30000 >/dev/null
  shoot "box-$kind.png"
  orb_wine "$ANSWERER" --count 1 --timeout 10000 >/dev/null || true
  wait $preview || true
done

# A real U3 configuration of the sample drive, without a database driver.
(export U3_APP_DATA_PATH='E:\Orbana\Data' U3_DEVICE_EXEC_PATH='E:\Orbana\Exec' \
        U3_DEVICE_DOCUMENT_PATH='E:\Documents' U3_HOST_EXEC_PATH='C:\OrbanaHost'
 orb_wine "$build/orbwusb.exe" -u3hostconfig >/dev/null 2>&1) &
run=$!
for shot in run-copy.png run-datasources.png; do
  orb_wine "$ANSWERER" --wait-window "Achtung!" --timeout 60000 >/dev/null
  shoot "$shot"
  orb_wine "$ANSWERER" --count 1 --timeout 10000 >/dev/null || true
done
wait $run || true

# orbstart.exe on a stick without the application: the data sources' box (no
# driver here), then the starter's own (run-starter-noapp.png).
mkdir -p "$orb_work_dir/drive/Stick"
cp "$build/orbwusb.exe" "$build/orbstart.exe" "$orb_work_dir/drive/Stick/"
orb_wine 'E:\Stick\orbstart.exe' >/dev/null 2>&1 &
run=$!
orb_wine "$ANSWERER" --wait-window "Achtung!" --timeout 60000 >/dev/null
orb_wine "$ANSWERER" --count 1 --timeout 10000 >/dev/null || true
orb_wine "$ANSWERER" --wait-window "Achtung!" --timeout 60000 >/dev/null
shoot run-starter-noapp.png
orb_wine "$ANSWERER" --count 1 --timeout 10000 >/dev/null || true
wait $run || true
