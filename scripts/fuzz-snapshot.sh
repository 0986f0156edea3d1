#!/usr/bin/env bash
# The long fuzzing run of the reg.xml reader and the import:
#   scripts/fuzz-snapshot.sh BUILD_DIR [options]
#     --cases N            cases under Wine, over all workers (default 10000000)
#     --workers W          Wine processes side by side, each in a prefix of its own (default 1)
#     --seed S             first random seed; worker i uses S+i (default 1)
#     --import-every K     1 case in K also goes through ImportKeys (default 200)
#     --libfuzzer-seconds T  then the Linux build under libFuzzer with ASan and UBSan
#                          for T seconds (default 600; 0 skips it)
#     --results DIR        where failing inputs and logs are kept (default: a new folder in /tmp)
# BUILD_DIR is an x86_64 build with the target fuzz_snapshot. Inputs that crash,
# hang or break a contract are kept in the results folder with the logs; replay
# one with: wine64 fuzz_snapshot.exe --replay Z:\path\to\input.xml
# Exit status 0 only when every run passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz-snapshot.sh BUILD_DIR [options]}" && pwd)
shift
cases=10000000 workers=1 seed=1 import_every=200 lf_seconds=600 results=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cases) cases=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --import-every) import_every=$2; shift 2 ;;
    --libfuzzer-seconds) lf_seconds=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 64 ;;
  esac
done
exe="$build/tests/fuzz/fuzz_snapshot.exe"
[ -f "$exe" ] || { echo "missing $exe (build target fuzz_snapshot)" >&2; exit 1; }
[ -n "$results" ] || results=$(mktemp -d /tmp/fuzz-snapshot-results.XXXXXX)
mkdir -p "$results"
results=$(cd "$results" && pwd)

source "$root/scripts/wine-env.sh"
orb_work fuzzsnap
work=$orb_work_dir
pids=()
orb_on_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" >/dev/null 2>&1 || true; done
}
winpath() { orb_winpath "$1"; }

status=0
echo "fuzz-snapshot: $cases cases under Wine in $workers worker(s), results in $results"
per_worker=$(( (cases + workers - 1) / workers ))
for i in $(seq 0 $((workers - 1))); do
  # Known to the clean-up here: each worker makes its prefix in a subshell.
  orb_prefixes+=("$work/prefix$i")
  (
    mkdir -p "$work/case$i"
    orb_prefix "$work/prefix$i"
    orb_services
    orb_wine "$exe" --seeds "$(winpath "$root/tests/fuzz/corpus")" --work "$(winpath "$work/case$i")" \
      --crash-dir "$(winpath "$results")" --cases "$per_worker" --seed $((seed + i)) \
      --import-every "$import_every" --progress >"$results/wine-worker$i.log" 2>"$results/wine-worker$i.err"
  ) &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "worker $i FAILED (exit code in $results/wine-worker$i.log / .err):"
    tail -n 5 "$results/wine-worker$i.err" || true
  fi
  grep -h '^cases ' "$results/wine-worker$i.log" | sed "s/^/worker $i: /" || true
  grep -h '^FAILURE' "$results/wine-worker$i.log" | head -n 20 || true
done
pids=()
total=$(grep -h '^cases ' "$results"/wine-worker*.log 2>/dev/null | awk '{gsub(",","",$2); s+=$2} END {print s+0}')
echo "Wine: $total cases run in all"

if [ "$lf_seconds" -gt 0 ]; then
  echo "libFuzzer: building the Linux harness with -fsanitize=fuzzer,address,undefined"
  lf="$work/libfuzzer"
  mkdir -p "$lf/corpus"
  cp "$root"/tests/fuzz/corpus/*.xml "$lf/corpus/"
  src="$root/tests/fuzz/libfuzzer"
  /usr/bin/clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src/shim" -I"$root" -I"$root/tests" \
    "$src/LibFuzzerTarget.cpp" "$src/shim/WinShim.cpp" \
    "$root/registry/Registry.cpp" "$root/registry/RegistrySnapshot.cpp" "$root/registry/XmlReader.cpp" \
    "$root/registry/XmlWriter.cpp" "$root/classlib/String.cpp" "$root/classlib/File.cpp" \
    "$root/tests/fuzz/CaseChecks.cpp" \
    -o "$lf/snapshot_fuzzer"
  echo "libFuzzer: running for $lf_seconds s"
  if ! (cd "$lf" && UBSAN_OPTIONS=print_stacktrace=1 ./snapshot_fuzzer -max_total_time="$lf_seconds" \
        -max_len=1048576 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$results/libfuzzer-" \
        -print_final_stats=1 corpus >"$results/libfuzzer.log" 2>&1); then
    status=1
    echo "libFuzzer FAILED:"
    grep -E 'ERROR|SUMMARY|Test unit written' "$results/libfuzzer.log" | head -n 20 || true
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$results/libfuzzer.log" || true
fi
echo "fuzz-snapshot: $([ $status -eq 0 ] && echo passed || echo FAILED); logs and inputs in $results"
exit $status
