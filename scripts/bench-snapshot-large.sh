#!/usr/bin/env bash
# Times a large reg.xml snapshot against Wine's own tools, with peak memory:
#   scripts/bench-snapshot-large.sh BUILD_DIR [REPETITIONS]
# In a Wine prefix of its own it builds 300,000 values over 30,000 keys below
# HKCU\Software\OrbBench (100 groups of 299 keys and the group keys themselves,
# 10 values each, mixed types) and, REPETITIONS times each (default 3), runs
#   our export to reg.xml | reg export        (the key is there)
#   our import of reg.xml | reg import         (the key deleted before each)
# Each figure is one whole program run: wall seconds and the peak resident memory
# of the process (start-up and Wine's own share included, alike for both). For
# comparison it also measures our export and import of a small tree (1,000 values)
# and of a key holding one value of 8 MB: the peak follows the largest value, not
# the size of the key. Prints medians and ratios. Not a test: nothing passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench-snapshot-large.sh BUILD_DIR [REPETITIONS]}" && pwd)
reps=${2:-3}
bench="$build/tests/registry/bench_registry.exe"
[ -f "$bench" ] || { echo "missing $bench (build target bench_registry)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (scripts/setup-deps.sh installs it)" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
orb_work orbbenchlarge
work=$orb_work_dir
orb_prefix "$work/prefix"
orb_services

key='Software\OrbBench'
xml="$(orb_winpath "$work")\\reg.xml"
regfile="$(orb_winpath "$work")\\wine.reg"
limit=1800

# "seconds kilobytes" of one program run; a failing run is reported and counted anyway.
measure() {
  local out="$work/time.out"
  if ! timeout "$limit" /usr/bin/time -o "$out" -f '%e %M' "$@" </dev/null >/dev/null 2>&1; then
    echo "  (failed: ${*: -3})" >&2
  fi
  tail -n1 "$out"
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
delete_tree() { "$WINE" "$bench" delete "$key" </dev/null >/dev/null 2>&1 || true; }

# tree NAME GROUPS KEYS_PER_GROUP VALUES [BIG_VALUE_BYTES]: medians of ours and, when
# asked, reg's; prints one line.
run_tree() {
  local name=$1 groups=$2 per=$3 values=$4 peer=$5
  delete_tree
  "$WINE" "$bench" build "$key" "$groups" "$per" "$values" </dev/null >/dev/null
  [ -n "${big:-}" ] && "$WINE" "$bench" big "$key" "$big" </dev/null >/dev/null
  local oe=() om=() we=() wm=() oi=() im=() wi=() wim=() r t m
  for ((r = 0; r < reps; r++)); do
    read -r t m < <(measure "$WINE" "$bench" export "$key" "$xml"); oe+=("$t"); om+=("$m")
    if [ "$peer" = yes ]; then
      read -r t m < <(measure "$WINE" reg export "HKCU\\$key" "$regfile" /y); we+=("$t"); wm+=("$m")
    fi
    delete_tree
    read -r t m < <(measure "$WINE" "$bench" import "$xml" "$key"); oi+=("$t"); im+=("$m")
    if [ "$peer" = yes ]; then
      delete_tree
      read -r t m < <(measure "$WINE" reg import "$regfile"); wi+=("$t"); wim+=("$m")
    fi
  done
  local file_mb
  file_mb=$(awk -v b="$(stat -c %s "$work/reg.xml")" 'BEGIN { printf "%.1f", b / 1048576 }')
  if [ "$peer" = yes ]; then
    local a b c d
    a=$(median "${oe[@]}") b=$(median "${we[@]}") c=$(median "${oi[@]}") d=$(median "${wi[@]}")
    printf '%-7s %7s MB | export %7ss reg %7ss  e/reg %5s  peak %6s / %6s MB | import %7ss reg %7ss  i/reg %5s  peak %6s / %6s MB\n' \
      "$name" "$file_mb" "$a" "$b" "$(ratio "$a" "$b")" "$(( $(median "${om[@]}") / 1024 ))" "$(( $(median "${wm[@]}") / 1024 ))" \
      "$c" "$d" "$(ratio "$c" "$d")" "$(( $(median "${im[@]}") / 1024 ))" "$(( $(median "${wim[@]}") / 1024 ))"
  else
    printf '%-7s %7s MB | export %7ss  peak %6s MB | import %7ss  peak %6s MB\n' "$name" "$file_mb" \
      "$(median "${oe[@]}")" "$(( $(median "${om[@]}") / 1024 ))" "$(median "${oi[@]}")" "$(( $(median "${im[@]}") / 1024 ))"
  fi
}

echo "ours vs reg.exe, medians of $reps runs (peak: ours / reg's resident memory of the whole process)"
run_tree large 100 299 10 yes
echo "ours alone:"
run_tree small 10 9 10 no
big=$((8 << 20)) run_tree big8mb 1 0 1 no
echo "(goals: e/reg and i/reg <= 1.10; our peak set by the largest value, not by the key)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
