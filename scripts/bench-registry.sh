#!/usr/bin/env bash
# Times the reg.xml snapshot against Wine's own tools and bare registry loops:
#   scripts/bench-registry.sh BUILD_DIR [REPETITIONS]
# In a Wine prefix of its own it builds three trees under HKCU\Software\OrbBench
# (small 100 keys x 10 values, large 5,025 keys x 20 values, wide 1 key x 2,000
# values) and times, REPETITIONS times each (default 3):
#   export: our export to reg.xml | reg export | bare enumeration through the API
#   import: our import of reg.xml | reg import | bare creation through the API
# Every figure is the wall time of one whole program run (start-up included, as
# for reg.exe). Prints medians and ratios. Not a test: nothing passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench-registry.sh BUILD_DIR [REPETITIONS]}" && pwd)
reps=${2:-3}
bench="$build/tests/registry/bench_registry.exe"
[ -f "$bench" ] || { echo "missing $bench (build target bench_registry)" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
orb_work orbbench
work=$orb_work_dir
orb_prefix "$work/prefix"
orb_services

key='Software\OrbBench'
xml="Z:${work//\//\\}\\reg.xml"
regfile="Z:${work//\//\\}\\wine.reg"

# Wall milliseconds of one Windows program run; a failing run is reported and counted anyway.
run_ms() {
  local start end
  start=$(date +%s%N)
  if ! orb_wine_quiet "$@"; then echo "  (failed: ${*: -3})" >&2; fi
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

delete_tree() { orb_wine_quiet "$bench" delete "$key" || true; }

printf '%-6s %9s %9s %9s %8s %8s | %9s %9s %9s %8s %8s\n' tree export reg-exp enum e/reg e/enum \
  import reg-imp create i/reg i/create
for tree in "small 5 19 10" "large 25 200 20" "wide 1 0 2000"; do
  set -- $tree
  name=$1 groups=$2 per=$3 values=$4
  delete_tree
  orb_wine "$bench" build "$key" "$groups" "$per" "$values" >/dev/null
  ours_e=() wine_e=() bare_e=() ours_i=() wine_i=() bare_i=()
  for ((r = 0; r < reps; r++)); do
    ours_e+=("$(run_ms "$bench" export "$key" "$xml")")
    wine_e+=("$(run_ms reg export "HKCU\\$key" "$regfile" /y)")
    bare_e+=("$(run_ms "$bench" enum "$key")")
    delete_tree
    ours_i+=("$(run_ms "$bench" import "$xml" "$key")")
    delete_tree
    wine_i+=("$(run_ms reg import "$regfile")")
    delete_tree
    bare_i+=("$(run_ms "$bench" create "$key" "$groups" "$per" "$values")")
  done
  oe=$(median "${ours_e[@]}") we=$(median "${wine_e[@]}") be=$(median "${bare_e[@]}")
  oi=$(median "${ours_i[@]}") wi=$(median "${wine_i[@]}") bi=$(median "${bare_i[@]}")
  printf '%-6s %9s %9s %9s %8s %8s | %9s %9s %9s %8s %8s\n' "$name" "$oe" "$we" "$be" \
    "$(ratio "$oe" "$we")" "$(ratio "$oe" "$be")" "$oi" "$wi" "$bi" "$(ratio "$oi" "$wi")" "$(ratio "$oi" "$bi")"
done
echo "(milliseconds, medians of $reps runs; goals: e/reg <= 0.8, e/enum <= 1.1, i/reg <= 1.0, i/create <= 1.1)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
