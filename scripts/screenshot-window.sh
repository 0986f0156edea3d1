#!/usr/bin/env bash
# Keeps a screenshot of a Wine program's window while it is on the screen:
#   scripts/screenshot-window.sh OUT.png [PROGRAM] [TIMEOUT_SECONDS]
# Waits (up to TIMEOUT, default 30 s) for a mapped X window of PROGRAM (its
# X class, default "orbwusb.exe") at least 100 x 50 pixels big, then shoots
# it again and again until it disappears (or TIMEOUT seconds pass), keeping the last shot that is not
# blank in OUT.png and the first one in OUT-first.png. Start it in the
# background just before the program; it exits 0 when a shot was kept, 1 when
# no window came. Needs DISPLAY, xwininfo and ImageMagick's import/convert.
set -uo pipefail
out=${1:?usage: screenshot-window.sh OUT.png [PROGRAM] [TIMEOUT_SECONDS]}
program=${2:-orbwusb.exe}
timeout=${3:-30}
first="${out%.png}-first.png"
tmp=$(mktemp -d /tmp/shot.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# The id of the first mapped window of the program that is big enough.
find_window() {
  timeout 5 xwininfo -root -tree 2>/dev/null | awk -v cls="\"$program\"" '
    index($0, cls) {
      id = $1
      if (match($0, /[0-9]+x[0-9]+\+/)) {
        split(substr($0, RSTART, RLENGTH - 1), wh, "x")
        if (wh[1] >= 100 && wh[2] >= 50) { print id; exit }
      }
    }'
}

window=""
deadline=$(( $(date +%s) + timeout ))
while [ -z "$window" ]; do
  window=$(find_window)
  [ -n "$window" ] && break
  [ "$(date +%s)" -ge "$deadline" ] && { echo "screenshot-window: no window of $program" >&2; exit 1; }
  sleep 0.02
done

kept=0 i=0
# Shoots for at most TIMEOUT seconds more, should the window never go.
deadline=$(( $(date +%s) + timeout ))
while timeout 5 xwininfo -id "$window" >/dev/null 2>&1 && [ "$(date +%s)" -lt "$deadline" ]; do
  shot="$tmp/shot-$i.png"
  if timeout 10 import -silent -window "$window" "$shot" 2>/dev/null && [ -s "$shot" ] &&
     [ "$(convert "$shot" -format '%[fx:standard_deviation>0.01]' info: 2>/dev/null || echo 0)" = 1 ]; then
    [ "$kept" = 0 ] && cp "$shot" "$first"
    cp "$shot" "$out"
    kept=1
  fi
  i=$((i + 1))
done
[ "$kept" = 1 ] || { echo "screenshot-window: the window of $program left no picture" >&2; exit 1; }
echo "screenshot-window: $out ($i shots taken)"
