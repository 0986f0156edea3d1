#!/usr/bin/env bash
# Speed of a U3 host configuration ("orbwusb.exe -u3hostconfig") against the
# bare floor of the same work: a plain FindFirstFileA/CopyFileA copy of the
# same files plus the same registry values created through the API
# (bench_hostconfig_floor.exe). The sample drive holds the 71 program files
# (about 60 MB), the kernel, CatClient and document folders, and a reg.xml of
# a few hundred values. Both run as their own process in one Wine prefix with
# a screen, several times, alternating, from a clean host each time; prints
# medians and the ratio (goal: ratio <= 1.2). Also times each program's
# fixed cost of starting and ending under Wine (the launcher as a U3 run that
# shows its window and finds nothing to do, the floor with no work), and
# prints the ratio of the work beyond that.
# Then the same for the 32-bit shipping build (its launcher against its own
# 32-bit floor program) under 32-bit Wine, when I686_BUILD_DIR holds both and
# 32-bit Wine can be set up; under the emulation only the ratios compare.
#   scripts/bench-hostconfig.sh [BUILD_DIR] [RUNS] [I686_BUILD_DIR]
# BUILD_DIR is an x86_64 build directory (default /tmp/build-bench-hostconfig,
# configured and built here when missing); I686_BUILD_DIR defaults to
# build/i686. Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/build-bench-hostconfig}
runs=${2:-7}
build32=${3:-$root/build/i686}
source "$root/scripts/wine-env.sh"

launcher_exe="$build/orbwusb.exe"
floor_exe="$build/tests/hostops/bench_hostconfig_floor.exe"
if [ ! -f "$launcher_exe" ] || [ ! -f "$floor_exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target orbwusb bench_hostconfig_floor >/dev/null
fi

orb_work bench-hostconfig
work=$orb_work_dir
# 32-bit Wine first: the prefix's 32-bit half is made with it.
i686_skip=""
orb_i686_enable || i686_skip=$orb_i686_reason
# The U3 run shows its progress window: give it a screen.
orb_screen
orb_prefix "$work/prefix"
orb_services

# The sample drive. The program files get the launcher's own names.
python3 - "$root/launcher/OrbwusbNames.h" "$work/drive" "$work/values.tsv" <<'PY'
import os, random, re, sys
random.seed(60)
names_header, drive, values_file = sys.argv[1:4]
text = open(names_header, encoding="utf-8").read()
table = text[text.index("kProgramFiles[] = {"):]
table = table[:table.index("};")]
names = re.findall(r'"([^"]+)"', table)
assert len(names) == 71, len(names)
exec_dir, data_dir = os.path.join(drive, "Exec"), os.path.join(drive, "Data")
os.makedirs(exec_dir)
sizes = [random.randint(20_000, 900_000) for _ in range(68)] + [14_000_000, 12_000_000, 9_000_000]
scale = 60_000_000 / sum(sizes)
random.shuffle(sizes)
for name, size in zip(names, sizes):
    with open(os.path.join(exec_dir, name), "wb") as f:
        f.write(os.urandom(int(size * scale)))
def small(folder, count, stem):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, f"{stem}{i:02d}.dat"), "wb") as f:
            f.write(os.urandom(random.randint(500, 8000)))
for sub in ("bpd", "upd", "bpk", "ptsec"):
    small(os.path.join(exec_dir, "hbkernel", sub), 5, "default")
    small(os.path.join(data_dir, "hbkernel", sub), 5, "kunde")
small(os.path.join(exec_dir, "CatClient"), 10, "cat")
small(os.path.join(exec_dir, "Dokumente"), 10, "dok")
# A few hundred settings in a dozen keys, for the snapshot and the floor alike.
with open(values_file, "w", newline="\n") as f:
    for group in range(12):
        key = "" if group == 0 else f"Einstellungen\\Gruppe{group:02d}"
        for i in range(30):
            f.write(f"{key}\tWert{i:02d}\tInhalt {group}-{i} " + "x" * random.randint(0, 60) + "\n")
PY

winpath() { orb_winpath "$1"; }
now() { date +%s.%N; }
drive_w=$(winpath "$work/drive")
data_w="$drive_w\\Data"; exec_w="$drive_w\\Exec"
host_w=$(winpath "$work/host"); tmp_w=$(winpath "$work/tmp"); docs_w=$(winpath "$work/docs")
values_w=$(winpath "$work/values.tsv")
mkdir -p "$work/tmp" "$work/docs"

fresh_host() {
  rm -rf "$work/host" "$work/tmp/CatClient" "$work/docs/Orbana Software"
  orb_wine_quiet reg delete 'HKCU\Software\Orbana_MV' /f || true
}

run_floor() {
  orb_wine_quiet "$floor_exe" "$values_w" "$data_w" "$exec_w" "$host_w" "$tmp_w" "$docs_w"
}
run_launcher() {
  mkdir -p "$work/host"
  U3_APP_DATA_PATH="$data_w" U3_HOST_EXEC_PATH="$host_w" U3_DEVICE_EXEC_PATH="$exec_w" \
    U3_DEVICE_DOCUMENT_PATH="$docs_w" TMP="$tmp_w" TEMP="$tmp_w" \
    orb_wine_quiet "$launcher_exe" -u3hostconfig
}

# The snapshot: the values created once, then saved by the launcher's own stop.
make_snapshot() {
  fresh_host
  run_floor
  U3_APP_DATA_PATH="$data_w" U3_HOST_EXEC_PATH="$host_w" orb_wine_quiet "$launcher_exe" -u3appstop
  snapshot_values=$(grep -c '<v ' "$work/drive/Data/reg.xml" || true)
}

run_floor_idle() {
  orb_wine_quiet "$floor_exe" "$empty_w" "$nothing_w" "$nothing_w" "$nothing_w" "$nothing_w" "$nothing_w"
}
run_launcher_idle() {
  U3_APP_DATA_PATH="$nothing_w" U3_HOST_EXEC_PATH="$nothing_w" U3_DEVICE_EXEC_PATH="$nothing_w" \
    U3_DEVICE_DOCUMENT_PATH="$nothing_w" TMP="$tmp_w" TEMP="$tmp_w" \
    orb_wine_quiet "$launcher_exe" -u3hostcleanup
}
: > "$work/empty.tsv"
empty_w=$(winpath "$work/empty.tsv"); nothing_w=$(winpath "$work/nothing")

time_idle() {  # floor|launcher
  local t0 t1
  t0=$(now)
  "run_$1_idle"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

time_run() {  # floor|launcher
  local t0 t1
  fresh_host
  t0=$(now)
  "run_$1"
  t1=$(now)
  local copied
  copied=$(find "$work/host" -maxdepth 1 -type f | wc -l)
  [ "$copied" = 71 ] || { echo "$1 copied $copied of 71 program files" >&2; exit 1; }
  if [ "$1" = launcher ]; then
    local restored
    restored=$(orb_wine reg query 'HKCU\Software\Orbana_MV' /s 2>/dev/null | grep -c 'REG_SZ' || true)
    [ "$restored" -ge 360 ] || { echo "launcher restored only $restored values" >&2; exit 1; }
  fi
  echo "$t1 - $t0" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

# measure LABEL: the table for the launcher and floor in $launcher_exe and $floor_exe.
measure() {
  echo
  echo "== $1: $(basename "$(dirname "$launcher_exe")")/orbwusb.exe against its floor program"
  time_run floor >/dev/null
  time_run launcher >/dev/null
  fs=(); ls=(); fis=(); lis=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then
      ls+=("$(time_run launcher)"); fs+=("$(time_run floor)")
      lis+=("$(time_idle launcher)"); fis+=("$(time_idle floor)")
    else
      fs+=("$(time_run floor)"); ls+=("$(time_run launcher)")
      fis+=("$(time_idle floor)"); lis+=("$(time_idle launcher)")
    fi
  done
  mf=$(printf '%s\n' "${fs[@]}" | median)
  ml=$(printf '%s\n' "${ls[@]}" | median)
  mfi=$(printf '%s\n' "${fis[@]}" | median)
  mli=$(printf '%s\n' "${lis[@]}" | median)
  printf '%-22s %s\n' "floor (s):" "${fs[*]}" "launcher (s):" "${ls[*]}" \
    "floor idle (s):" "${fis[*]}" "launcher idle (s):" "${lis[*]}"
  echo "medians of $runs runs, seconds; goal ratio <= 1.2"
  printf '%-22s %8s %8s %8s\n' "" floor launcher ratio
  printf '%-22s %8s %8s %8.2f\n' "whole process" "$mf" "$ml" "$(echo "$ml / $mf" | bc -l)"
  printf '%-22s %8s %8s %8.2f\n' "start and end only" "$mfi" "$mli" "$(echo "$mli / $mfi" | bc -l)"
  wf=$(echo "$mf - $mfi" | bc -l); wl=$(echo "$ml - $mli" | bc -l)
  printf '%-22s %8.3f %8.3f %8.2f\n' "work beyond that" "$wf" "$wl" "$(echo "$wl / $wf" | bc -l)"
}

make_snapshot
echo "sample drive: 71 program files, $(du -sm "$work/drive/Exec" | cut -f1) MB in the program folder," \
     "snapshot of $snapshot_values values"
measure "64-bit"

launcher_exe="$build32/orbwusb.exe"
floor_exe="$build32/tests/hostops/bench_hostconfig_floor.exe"
if [ ! -f "$launcher_exe" ] || [ ! -f "$floor_exe" ]; then
  echo; echo "== 32-bit: skipped: $build32 lacks orbwusb.exe or tests/hostops/bench_hostconfig_floor.exe (scripts/build.sh)"
elif [ -n "$i686_skip" ]; then
  echo; echo "== 32-bit: skipped: $i686_skip"
else
  measure "32-bit (emulated)"
fi
