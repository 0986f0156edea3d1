#!/usr/bin/env bash
# Runs the test suite of a build directory under Wine, in a prefix of its own:
#   tests/run-tests.sh BUILD_DIR [ctest arguments...]
# Sets up a fresh prefix in a temporary folder, a removable drive E: with the
# label ORBTEST, an Xvfb screen, starts Wine's services detached (so ctest does
# not wait on their output), runs ctest and removes everything again.
set -euo pipefail
build=$(cd "${1:?usage: run-tests.sh BUILD_DIR [ctest args]}" && pwd)
shift

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
work=$(mktemp -d /tmp/orbtest.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEARCH=win64
xvfb_pid=""

cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  # A fault test that was interrupted may leave its file system mounted.
  while mountpoint -q "$work/fdrive" 2>/dev/null; do umount -l "$work/fdrive" || break; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A screen for the windows the programs show.
exec 9> "$work/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

"$WINE" wineboot --init </dev/null >/dev/null 2>&1

# The portable drive: a folder behind E:, marked removable, with a volume label.
mkdir -p "$work/drive"
printf 'ORBTEST' > "$work/drive/.windows-label"
ln -sfn "$work/drive" "$WINEPREFIX/dosdevices/e:"
"$WINE" reg add 'HKLM\Software\Wine\Drives' /v e: /t REG_SZ /d floppy /f </dev/null >/dev/null 2>&1
# A second removable drive F: without a label; the fault tests mount a small
# file system of its own over the folder (tests/faults).
mkdir -p "$work/fdrive"
ln -sfn "$work/fdrive" "$WINEPREFIX/dosdevices/f:"
"$WINE" reg add 'HKLM\Software\Wine\Drives' /v f: /t REG_SZ /d floppy /f </dev/null >/dev/null 2>&1
# Without a window manager every hide waits for one unless Wine manages nothing.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
timeout 120 "$WINESERVER" -w || echo "wineserver did not settle in 120 s" >&2
# Persistent server and background services started with their output detached.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" wineboot </dev/null >/dev/null 2>&1

export ORB_TEST_DRIVE=E: ORB_TEST_DRIVE_UNIX="$work/drive" ORB_TEST_WORK_UNIX="$work"
export ORB_FAULT_DRIVE=F: ORB_FAULT_DRIVE_UNIX="$work/fdrive"
status=0
# Every test runs once. Only the tests labelled "window" (they drive another
# process's windows under Wine) get one more try after a rare timing miss, and
# ctest reports it. Either run failing fails the script.
ctest --test-dir "$build" --output-on-failure -LE window "$@" || status=$?
ctest --test-dir "$build" --output-on-failure --no-tests=ignore -L window --repeat until-pass:2 "$@" || status=$?
exit $status
