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
source "$root/scripts/wine-env.sh"

if [ ! -f "$build/tests/ZelUtilities/bench_copy.exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target bench_copy >/dev/null
fi
bench_exe="$build/tests/ZelUtilities/bench_copy.exe"

orb_work bench-copy
work=$orb_work_dir
orb_prefix "$work/prefix"
orb_services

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

winpath() { orb_winpath "$1"; }

# This prefix's own wineserver (other Wine prefixes may run beside it).
server_pid=""
for pid in $(pgrep -x "wineserver(64)?" || true); do
  if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then server_pid=$pid; fi
done
[ -n "$server_pid" ] || { echo "wineserver of the bench prefix not found" >&2; exit 1; }

# One copy: prints wall seconds and CPU seconds (the copying process plus
# what it cost the wineserver). Wine's start-up is included for both tools.
# CPU time is the steadier figure on a busy machine.
measure() {
  python3 - "$server_pid" "$@" <<'PY'
import os, resource, subprocess, sys, time
server = sys.argv[1]
def server_cpu():
    fields = open(f"/proc/{server}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
before_children = resource.getrusage(resource.RUSAGE_CHILDREN)
before_server = server_cpu()
start = time.monotonic()
subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
after_children = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after_children.ru_utime - before_children.ru_utime) + (after_children.ru_stime - before_children.ru_stime)
cpu += server_cpu() - before_server
print(f"{wall:.4f} {cpu:.4f}")
PY
}

time_copy() {  # tool set -> "wall cpu"
  local src dst result
  src=$(winpath "$work/$2")
  dst=$(winpath "$work/out-$1")
  rm -rf "$work/out-$1"
  if [ "$1" = zel ]; then
    result=$(measure "${orb_wine_command[@]}" "$bench_exe" "$src" "$dst")
  else
    # Started by its file, so that it runs in the measured process itself
    # ("wine64 xcopy" would hand it to a detached process through start.exe).
    result=$(measure "${orb_wine_command[@]}" "$WINEPREFIX/drive_c/windows/system32/xcopy.exe" "$src" "$dst" /E /I /Y)
  fi
  local copied expected
  copied=$(find "$work/out-$1" -type f | wc -l)
  expected=$(find "$work/$2" -type f | wc -l)
  [ "$copied" = "$expected" ] || { echo "copy of $2 by $1 incomplete: $copied of $expected" >&2; exit 1; }
  echo "$result"
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

printf '%-6s | %8s %8s %6s | %8s %8s %6s   (medians of %d runs, seconds)\n' \
  set "xcopy" "zel" ratio "xcopy" "zel" ratio "$runs"
printf '%-6s | %24s | %24s\n' "" "wall time" "CPU time (process+server)"
for set in big small; do
  # One warm-up each, so that both read from the page cache.
  time_copy xcopy "$set" >/dev/null
  time_copy zel "$set" >/dev/null
  xw=(); xc=(); zw=(); zc=()
  for ((i = 0; i < runs; i++)); do
    for tool in $( ((i % 2)) && echo "zel xcopy" || echo "xcopy zel"); do
      read -r wall cpu < <(time_copy "$tool" "$set")
      if [ "$tool" = zel ]; then zw+=("$wall"); zc+=("$cpu"); else xw+=("$wall"); xc+=("$cpu"); fi
    done
  done
  mxw=$(printf '%s\n' "${xw[@]}" | median); mzw=$(printf '%s\n' "${zw[@]}" | median)
  mxc=$(printf '%s\n' "${xc[@]}" | median); mzc=$(printf '%s\n' "${zc[@]}" | median)
  printf '%-6s | %8s %8s %6.2f | %8s %8s %6.2f\n' "$set" "$mxw" "$mzw" "$(echo "$mzw / $mxw" | bc -l)" \
    "$mxc" "$mzc" "$(echo "$mzc / $mxc" | bc -l)"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
