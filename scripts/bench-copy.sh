#!/usr/bin/env bash
# Copy speed of CFileAndPathUtilities::CopyDirRekursiv against Wine's
# "xcopy /E /I /Y" on two trees: 71 files of about 61 MB, and 2,000 small
# files in 248 folders. Runs both in one Wine prefix of its own, several
# times, alternating, and prints medians and ratios (goal: ratio <= 0.7).
#   scripts/bench-copy.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is an x86_64 build directory (default /tmp/build-bench-copy,
# configured and built here when missing). Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/build-bench-copy}
runs=${2:-7}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

if [ ! -f "$build/tests/ZelUtilities/bench_copy.exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target bench_copy >/dev/null
fi
bench_exe="$build/tests/ZelUtilities/bench_copy.exe"

work=$(mktemp -d /tmp/bench-copy.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$WINE" wineboot --init </dev/null >/dev/null 2>&1
"$WINESERVER" -w
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" wineboot </dev/null >/dev/null 2>&1

# Set "big": 71 files, about 61 MB, sizes spread like program files.
python3 - "$work/big" "$work/small" <<'PY'
import os, random, sys
random.seed(71)
big, small = sys.argv[1], sys.argv[2]
os.makedirs(big)
sizes = [random.randint(20_000, 900_000) for _ in range(68)] + [14_000_000, 12_000_000, 9_000_000]
scale = 61_000_000 / sum(sizes)
for i, size in enumerate(sizes):
    with open(os.path.join(big, f"prog{i:02d}.dll"), "wb") as f:
        f.write(os.urandom(int(size * scale)))
# Set "small": 2,000 files of 0.2 to 4 KB in 248 folders (8 x 30 below 8 top folders).
folders = []
for a in range(8):
    top = os.path.join(small, f"bereich{a}")
    folders.append(top)
    for b in range(30):
        folders.append(os.path.join(top, f"ordner{b:02d}"))
assert len(folders) == 248
for folder in folders:
    os.makedirs(folder, exist_ok=True)
for i in range(2000):
    with open(os.path.join(folders[i % len(folders)], f"datei{i:04d}.dat"), "wb") as f:
        f.write(os.urandom(random.randint(200, 4096)))
PY

winpath() { echo "Z:${1//\//\\}"; }
now() { date +%s.%N; }

# Wall time of one process start, Wine's start-up included for both tools.
time_copy() {  # tool set
  local src dst t0 t1
  src=$(winpath "$work/$2")
  dst=$(winpath "$work/out-$1")
  rm -rf "$work/out-$1"
  t0=$(now)
  if [ "$1" = zel ]; then
    "$WINE" "$bench_exe" "$src" "$dst" </dev/null >/dev/null 2>&1
  else
    "$WINE" xcopy "$src" "$dst" /E /I /Y </dev/null >/dev/null 2>&1
  fi
  t1=$(now)
  local copied expected
  copied=$(find "$work/out-$1" -type f | wc -l)
  expected=$(find "$work/$2" -type f | wc -l)
  [ "$copied" = "$expected" ] || { echo "copy of $2 by $1 incomplete: $copied of $expected" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

printf '%-6s %8s %8s %8s %s\n' set xcopy zel ratio "(medians of $runs runs, seconds)"
for set in big small; do
  # One warm-up each, so that both read from the page cache.
  time_copy xcopy "$set" >/dev/null
  time_copy zel "$set" >/dev/null
  xs=(); zs=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then
      zs+=("$(time_copy zel "$set")"); xs+=("$(time_copy xcopy "$set")")
    else
      xs+=("$(time_copy xcopy "$set")"); zs+=("$(time_copy zel "$set")")
    fi
  done
  mx=$(printf '%s\n' "${xs[@]}" | median)
  mz=$(printf '%s\n' "${zs[@]}" | median)
  printf '%-6s %8s %8s %8.2f\n' "$set" "$mx" "$mz" "$(echo "$mz / $mx" | bc -l)"
done
