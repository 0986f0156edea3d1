#!/usr/bin/env bash
# Screenshots of lokset's dialog on a virtual screen, for looking at by eye:
#   scripts/lokset-screenshots.sh BUILD_DIR OUT_DIR
# Writes OUT_DIR/lokset-empty.png (fresh dialog), lokset-preset.png (started
# with 87654321) and lokset-invalid.png (the message box after an empty entry).
# Uses its own Wine prefix and Xvfb screen and removes them afterwards.
set -euo pipefail
build=$(cd "${1:?usage: lokset-screenshots.sh BUILD_DIR OUT_DIR}" && pwd)
mkdir -p "${2:?usage: lokset-screenshots.sh BUILD_DIR OUT_DIR}"
out=$(cd "$2" && pwd)

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
LOKSET="$build/lokset.exe"
ANSWERER="$build/tests/tools/msgbox_answerer/msgbox_answerer.exe"
CAPTION="Orbana Software Setup"
work=$(mktemp -d /tmp/loksetshot.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
xvfb_pid=""
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

exec 9> "$work/display"
Xvfb -displayfd 9 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

"$WINE" wineboot --init </dev/null >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
"$WINESERVER" -w
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" wineboot </dev/null >/dev/null 2>&1

shoot() { sleep 0.5; import -window root "$out/$1"; echo "wrote $out/$1"; }

"$WINE" "$LOKSET" 87654321 </dev/null >/dev/null 2>&1 &
lokset=$!
"$WINE" "$ANSWERER" --wait-window "$CAPTION" </dev/null
shoot lokset-preset.png
"$WINE" "$ANSWERER" --click "$CAPTION" 2 </dev/null
wait $lokset

"$WINE" "$LOKSET" </dev/null >/dev/null 2>&1 &
lokset=$!
"$WINE" "$ANSWERER" --wait-window "$CAPTION" </dev/null
shoot lokset-empty.png
"$WINE" "$ANSWERER" --click "$CAPTION" 1 </dev/null
"$WINE" "$ANSWERER" --hold 3000 </dev/null &
answerer=$!
sleep 1.5
shoot lokset-invalid.png
wait $answerer
"$WINE" "$ANSWERER" --click "$CAPTION" 2 </dev/null
wait $lokset
