#!/usr/bin/env bash
# The reg.xml reader and the import under libFuzzer on Linux (AddressSanitizer
# and UndefinedBehaviorSanitizer), run to a number of executions:
#   scripts/fuzz-libfuzzer.sh [options]
#     --runs N        executions over all workers (default 10000000)
#     --workers W     fuzzer processes side by side (default: the number of cores)
#     --max-len L     largest input in bytes (default 131072: past the reader's 64 KB chunk)
#     --seed S        first random seed; worker i uses S+i (default 1)
#     --seconds T     stop after T seconds even when fewer executions were done (default: no limit)
#     --findings DIR  where crashing inputs are kept (default tests/fuzz/findings)
#     --work DIR      the built fuzzer, the growing corpus and the logs (default: a new folder in /tmp, removed)
# No Windows build is needed. Each worker runs until its share of executions
# is done; a failing input is kept in the findings folder as libfuzzer-<kind>-<hash>
# (replay: snapshot_fuzzer FILE) and the worker goes on with the executions
# left, at most 5 crashes each. Prints the executions, the time and the rate
# at the end. Exit status 0 only when no input failed and every execution asked
# for was done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=10000000 workers=$(nproc 2>/dev/null || echo 2) max_len=131072 seed=1 seconds=0
findings="$root/tests/fuzz/findings" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --max-len) max_len=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --findings) findings=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 64 ;;
  esac
done
[[ "$runs" =~ ^[0-9]+$ && "$workers" =~ ^[1-9][0-9]*$ && "$seconds" =~ ^[0-9]+$ ]] ||
  { echo "--runs, --workers and --seconds take numbers" >&2; exit 64; }
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)
keep_work=1
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/fuzz-libfuzzer.XXXXXX)
  keep_work=0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" >/dev/null 2>&1 || true; done
  [ "$keep_work" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

src="$root/tests/fuzz/libfuzzer"
fuzzer="$work/snapshot_fuzzer"
echo "libFuzzer: building the harness with -fsanitize=fuzzer,address,undefined"
flags=(-std=c++17 -g -O2 -fno-sanitize-recover=undefined -I"$src/shim" -I"$root" -I"$root/tests")
# The stand-in for the system and the checks are sanitized but carry no coverage:
# the fuzzer steers by the reader's and the import's branches alone, and the
# stand-in's character loops no longer cost a comparison hook each.
for part in "$src/shim/WinShim.cpp" "$root/tests/fuzz/CaseChecks.cpp"; do
  /usr/bin/clang++ "${flags[@]}" -fsanitize=address,undefined -c "$part" -o "$work/$(basename "$part" .cpp).o"
done
/usr/bin/clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
  "$src/LibFuzzerTarget.cpp" \
  "$root/registry/Registry.cpp" "$root/registry/RegistrySnapshot.cpp" "$root/registry/TextEncoding.cpp" \
  "$root/registry/XmlReader.cpp" "$root/registry/XmlWriter.cpp" "$root/classlib/String.cpp" "$root/classlib/File.cpp" \
  "$work/WinShim.o" "$work/CaseChecks.o" \
  -o "$fuzzer"

# The workers share one growing corpus; the seeds stay as they are.
mkdir -p "$work/corpus" "$work/logs"
cp "$root"/tests/fuzz/corpus/*.xml "$work/corpus/"
# A small quarantine keeps the memory of a worker low and the reader's 64 KB
# buffers warm; short allocation stacks are enough to place a fault.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=8}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One worker: runs the fuzzer until its share is done (or the time is up);
# prints "<executions> <crashes>".
worker() {
  local index=$1 share=$2 done_runs=0 crashes=0 attempt=0 log executed rc limit
  while [ "$done_runs" -lt "$share" ] && [ "$crashes" -lt 5 ]; do
    limit=0
    if [ "$seconds" -gt 0 ]; then
      limit=$(( deadline - $(date +%s) ))
      [ "$limit" -gt 0 ] || break
    fi
    log="$work/logs/worker$index.$attempt.log"
    rc=0
    "$fuzzer" -runs=$((share - done_runs)) -max_total_time="$limit" -seed=$((seed + index + 1000 * attempt)) \
      -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/libfuzzer-" \
      -print_final_stats=1 "$work/corpus" >"$log" 2>&1 || rc=$?
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    done_runs=$((done_runs + ${executed:-0}))
    # 72: interrupted from outside; the executions so far count, nothing failed.
    [ "$rc" -eq 72 ] && break
    if [ "$rc" -ne 0 ]; then
      crashes=$((crashes + 1))
      [ -n "$executed" ] || break    # ended without its statistics: do not loop on it
    fi
    attempt=$((attempt + 1))
  done
  echo "$done_runs $crashes"
}

per_worker=$(( (runs + workers - 1) / workers ))
echo "libFuzzer: $runs executions in $workers worker(s), max_len $max_len, findings in $findings"
start=$(date +%s)
deadline=$((start + seconds))
for i in $(seq 0 $((workers - 1))); do
  worker "$i" "$per_worker" >"$work/logs/worker$i.total" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
pids=()
seconds=$(( $(date +%s) - start ))

total=0 crashes=0
for i in $(seq 0 $((workers - 1))); do
  read -r executed crashed < "$work/logs/worker$i.total" || { executed=0; crashed=1; }
  echo "worker $i: $executed executions, $crashed crash(es)"
  total=$((total + executed))
  crashes=$((crashes + crashed))
done
for log in "$work"/logs/worker*.log; do
  grep -hE '^==[0-9]+==ERROR|^SUMMARY|runtime error|^FAILURE|Test unit written' "$log" | head -n 10 || true
done
rate=$(( seconds > 0 ? total / seconds : total ))
echo "libFuzzer: $total executions in ${seconds} s, $rate executions/s, $crashes crash(es), corpus $(ls "$work/corpus" | wc -l) inputs"
if [ "$crashes" -ne 0 ]; then
  echo "libFuzzer FAILED: inputs in $findings (libfuzzer-*), logs in $work/logs"
  keep_work=1
  exit 1
fi
[ "$total" -ge "$runs" ] || { echo "libFuzzer: fewer executions than asked for"; exit 1; }
echo "libFuzzer: passed"
