#!/usr/bin/env bash
# Benchmark, not a test: the test command's time on a fresh clone, whole and
# per pass, with N workers and with one:
#   scripts/bench-tests.sh [--workers N] [--parallel-only]
# Clones the current commit into a temporary folder, runs scripts/test.sh there
# with N workers (default: one per core, at least 2) and then, in the same
# clone, with one (ORB_TEST_WORKERS=1), and prints each pass's time for both
# runs, their ratio and the load average before and after each run: other work
# on the machine makes the figures noisy. The second run's builds are
# incremental. The packages must be there (scripts/setup-deps.sh as root, once):
# the runs leave them alone. Each run's output is kept in the clone's folder,
# which is removed at the end unless BENCH_TESTS_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workers=""
single=1
while [ $# -gt 0 ]; do
  case "$1" in
    --workers) workers=${2:?--workers needs a number}; shift 2 ;;
    --parallel-only) single=0; shift ;;
    *) echo "usage: bench-tests.sh [--workers N] [--parallel-only]" >&2; exit 2 ;;
  esac
done
[ -n "$workers" ] || { workers=$(nproc); [ "$workers" -ge 2 ] || workers=2; }

work=$(mktemp -d /tmp/orbbench-tests.XXXXXX)
cleanup() { [ "${BENCH_TESTS_KEEP:-}" = 1 ] && echo "kept: $work" || rm -rf "$work"; }
trap cleanup EXIT
git clone -q --no-hardlinks "$root" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
echo "fresh clone of $(git -C "$root" rev-parse --short HEAD) in $work/clone; $(nproc) cores"

# run NAME WORKERS: scripts/test.sh in the clone; its summary of times is kept.
declare -A seconds
run() {
  local name=$1 count=$2 status=0 log="$work/$1.log"
  local before after
  before=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "--- $name: ORB_TEST_WORKERS=$count scripts/test.sh (load average before: $before)"
  ORB_SKIP_SETUP=1 ORB_TEST_WORKERS=$count "$work/clone/scripts/test.sh" > "$log" 2>&1 || status=$?
  after=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "    exit status $status, load average after: $after"
  [ "$status" -eq 0 ] || { echo "    (the run failed: $log)"; tail -n 30 "$log" | sed 's/^/    /'; }
  local line pass minutes secs
  while IFS= read -r line; do
    pass=$(sed -E 's/ +[0-9]+ min [0-9]+ s.*$//' <<< "$line")
    minutes=$(sed -E 's/.* ([0-9]+) min ([0-9]+) s.*$/\1/' <<< "$line")
    secs=$(sed -E 's/.* ([0-9]+) min ([0-9]+) s.*$/\2/' <<< "$line")
    seconds["$name|$pass"]=$(( 10#$minutes * 60 + 10#$secs ))
  done < <(sed -n '/^=== Times/,$p' "$log" | grep -E ' [0-9]+ min [0-9]+ s')
}
run parallel "$workers"
[ "$single" = 1 ] && run single 1

printf '\n%-28s %12s %12s %8s\n' "pass" "$workers workers" "1 worker" "ratio"
for pass in "set-up, builds, package" "64-bit suite" "exFAT pass" "32-bit programs" "whole command"; do
  p=${seconds["parallel|$pass"]:-}
  s=${seconds["single|$pass"]:-}
  ratio=""
  [ -n "$p" ] && [ -n "$s" ] && [ "$p" -gt 0 ] && ratio=$(awk -v a="$s" -v b="$p" 'BEGIN { printf "%.1f x", a / b }')
  fmt() { [ -n "$1" ] && printf '%d:%02d' $(( $1 / 60 )) $(( $1 % 60 )) || printf -- '-'; }
  printf '%-28s %12s %12s %8s\n' "$pass" "$(fmt "$p")" "$(fmt "$s")" "$ratio"
done
echo "(the one-worker run's builds are incremental: its set-up line is not a fresh machine's)"
