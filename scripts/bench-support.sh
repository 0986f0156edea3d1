#!/usr/bin/env bash
# Times the support report on large snapshots against one reg export, with peak memory:
#   scripts/bench-support.sh BUILD_DIR [REPETITIONS]
# In a Wine prefix of its own it builds 300,000 values over 30,000 keys as the
# settings key (HKCU\Software\Orbana_MV), writes it as a drive's reg.xml, changes
# a few values and writes that as reg.new, reg.lft and reg.old, and deletes the key
# again (no session is configured). Then, REPETITIONS times each (default 3):
#   orbwusb -support:report  with reg.xml and reg.new: the list (one pass over both
#                            files) and reg.new's differences (one more pass)
#   orbwusb -support:report  with all four files: the list and three files' differences
#   reg export               of the same key, built again for it
# and the first of them once more on a drive of 1,000 values, for the peak memory.
# Each figure is one whole program run: wall seconds and the peak resident memory
# of the process (Wine's own share included, alike for both). Prints medians and
# ratios. Not a test: nothing passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench-support.sh BUILD_DIR [REPETITIONS]}" && pwd)
reps=${2:-3}
bench="$build/tests/registry/bench_registry.exe"
orbwusb="$build/orbwusb.exe"
[ -f "$bench" ] || { echo "missing $bench (build target bench_registry)" >&2; exit 1; }
[ -f "$orbwusb" ] || { echo "missing orbwusb.exe in $build" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
orb_work orbbenchsupport
work=$orb_work_dir
orb_prefix "$work/prefix"
orb_screen
orb_services

key='Software\Orbana_MV'
regfile="$(orb_winpath "$work")\\wine.reg"
limit=1800

measure() {
  local out="$work/time.out"
  if ! timeout "$limit" /usr/bin/time -o "$out" -f '%e %M' "$@" </dev/null >/dev/null 2>&1; then
    echo "  (failed: ${*: -2})" >&2
  fi
  tail -n1 "$out"
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
wine_quiet() { "$WINE" "$@" </dev/null >/dev/null 2>&1; }

# drive NAME GROUPS KEYS_PER_GROUP VALUES: a data folder with reg.xml and three
# kept files that differ from it in a few values.
make_drive() {
  local name=$1 data="$work/$1"
  mkdir -p "$data"
  local win; win=$(orb_winpath "$data")
  wine_quiet "$bench" delete "$key" || true
  wine_quiet "$bench" build "$key" "$2" "$3" "$4"
  wine_quiet "$bench" export "$key" "$win\\reg.xml"
  wine_quiet reg add "HKCU\\$key" /v Neu /d eins /f
  wine_quiet reg add "HKCU\\$key\\Zahlungen" /v Vorlage /d Miete /f
  wine_quiet "$bench" export "$key" "$win\\reg.new"
  wine_quiet reg add "HKCU\\$key" /v Neu /d zwei /f
  wine_quiet "$bench" export "$key" "$win\\reg.lft"
  wine_quiet reg delete "HKCU\\$key\\Zahlungen" /f
  wine_quiet "$bench" export "$key" "$win\\reg.old"
  wine_quiet "$bench" delete "$key" || true
}

report() {
  local data="$work/$1"
  U3_APP_DATA_PATH="$(orb_winpath "$data")" measure "$WINE" "$orbwusb" "-support:report:$(orb_winpath "$work")\\bericht.txt"
}

make_drive large 100 299 10
echo "reg.xml: $(stat -c %s "$work/large/reg.xml") bytes, 300,000 values over 30,000 keys; medians of $reps runs"
mkdir -p "$work/one"
cp "$work/large/reg.xml" "$work/large/reg.new" "$work/one/"
two_t=() two_m=() all_t=() all_m=() reg_t=() reg_m=()
for ((r = 0; r < reps; r++)); do
  read -r t m < <(report one); two_t+=("$t"); two_m+=("$m")
  read -r t m < <(report large); all_t+=("$t"); all_m+=("$m")
done
grep -q 'Unterschiede zu reg.xml: reg.new' "$work/bericht.txt" || echo "  (the report holds no differences of reg.new)" >&2
wine_quiet "$bench" build "$key" 100 299 10
for ((r = 0; r < reps; r++)); do
  read -r t m < <(measure "$WINE" reg export "HKCU\\$key" "$regfile" /y); reg_t+=("$t"); reg_m+=("$m")
done
wine_quiet "$bench" delete "$key" || true
make_drive small 10 9 10
rm -f "$work/small/reg.lft" "$work/small/reg.old"
small_t=() small_m=()
for ((r = 0; r < reps; r++)); do
  read -r t m < <(report small); small_t+=("$t"); small_m+=("$m")
done

a=$(median "${two_t[@]}") b=$(median "${all_t[@]}") c=$(median "${reg_t[@]}") s=$(median "${small_t[@]}")
printf 'list + one file'"'"'s differences (reg.xml, reg.new) %7ss  peak %5s MB   /reg export %s\n' \
  "$a" "$(( $(median "${two_m[@]}") / 1024 ))" "$(ratio "$a" "$c")"
printf 'list + three files'"'"' differences (4 files)       %7ss  peak %5s MB   /reg export %s\n' \
  "$b" "$(( $(median "${all_m[@]}") / 1024 ))" "$(ratio "$b" "$c")"
printf 'reg export of the key                            %7ss  peak %5s MB\n' "$c" "$(( $(median "${reg_m[@]}") / 1024 ))"
printf 'list + one file'"'"'s differences, 1,000 values      %7ss  peak %5s MB\n' "$s" "$(( $(median "${small_m[@]}") / 1024 ))"
echo "(goals: the first ratio <= 1.0; the peak the same for 1,000 and 300,000 values)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
