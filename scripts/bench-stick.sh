#!/usr/bin/env bash
# What the U3 actions cost on a customer's stick: the host configuration
# ("orbwusb.exe -u3hostconfig"), the application stop ("-u3appstop") and the
# clean-up ("-u3hostcleanup"), each against the floor program that does the
# same work plainly (bench_hostconfig_floor --window: a plain window shown while
# it works, plain copies, one plain export of the settings key written beside
# reg.xml, flushed once and renamed over, plain deletes, the three data sources
# registered and removed through the ODBC installer, the clean-up message
# posted to every window).
#   scripts/bench-stick.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is an x86_64 build directory (default build/x86_64; orbwusb and
# bench_hostconfig_floor are built there when missing); RUNS (default 5) is the
# number of timed sessions of each program for the stop with a time goal (half
# as many for the other two).
#
# Two drives, both the embedded sample drive (samples/drive: its program
# folder, kernel defaults and customer data) with more customer data added:
#   sample: 5 customer kernel files in each of bpd, upd, bpk and ptsec (20) and
#           about 400 settings in 12 keys;
#   large:  ten times that, 50 in each (200) and about 4,000 settings in 40 keys;
#   huge:   the sample's kernel files and 300,000 settings in 300 keys, for the
#           session that changed nothing only (scenario b; BENCH_STICK_HUGE_RUNS
#           sessions of each program, default 2, no traced session).
# Each session runs on a fresh host (one Wine prefix, the drive a removable E:,
# everything on tmpfs when /dev/shm is one): configuration, the session's
# change, stop, clean-up, each action timed as its own process. The stop
# scenarios: (a) one customer kernel file changed on the host and no setting,
# (b) nothing changed, (c) one setting changed. The clean-up is also shown
# on its own after the session that changed nothing. Floor and launcher sessions
# alternate (A B B A ...); printed are the medians, the median of the ratios of
# runs side by side, and the same for processor time (the program's and the
# Wine server's during the run), which a loaded machine disturbs less than the
# wall time the goals are set on.
#
# Drive operations are counted from outside the programs: one more session of
# each kind runs with strace attached to the Wine server (it creates, renames
# and deletes the files and makes and removes the folders) and to the program
# (it writes and flushes them); scripts/count-drive-ops.py counts the calls on
# paths below the drive's folder. Nothing in the programs counts anything.
# Model of a slow stick (a USB flash drive mounted for quick removal writes
# small files at roughly 10 to 40 a second):
#   25 ms for each directory write (a file created -- every open with O_CREAT,
#   also of an existing name --, renamed, deleted or linked, a folder made or
#   removed), 30 ms for each flush, and 5 MB/s for the bytes written to files
#   on the drive.
# Goals are printed as pass or fail beside the figures; the script does not
# fail on them. BENCH_STICK_OPS=FILE appends every counted call to FILE.
# Needs strace (installed here with apt-get when running as root and missing)
# and the right to trace the Wine server (root, or ptrace_scope 0). Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/x86_64}")
runs=${2:-5}
ops_file=${BENCH_STICK_OPS:-}
# No single Wine call of this benchmark takes long; a hang ends the run.
ORB_WINE_TIMEOUT=${ORB_WINE_TIMEOUT:-120}
source "$root/scripts/wine-env.sh"

if ! command -v strace >/dev/null; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "strace is missing: installing it (apt-get install strace)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends strace >/dev/null ||
      orb_die "could not install strace; install it (apt-get install strace) and run again"
  else
    orb_die "strace is missing: install it as root (apt-get install strace) and run again"
  fi
fi

launcher_exe="$build/orbwusb.exe"
floor_exe="$build/tests/hostops/bench_hostconfig_floor.exe"
if [ ! -f "$launcher_exe" ] || [ ! -f "$floor_exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORB_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" -j2 --target orbwusb bench_hostconfig_floor >/dev/null
fi

orb_work bench-stick
work=$orb_work_dir
# Prefix, drive and host on tmpfs, so that the times are the programs' and not the disk's.
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  fast=$(mktemp -d /dev/shm/bench-stick.XXXXXX)
  storage="tmpfs (/dev/shm)"
else
  fast=$work
  storage="$(stat -f -c %T "$work") ($work): not tmpfs, the ratios are not comparable to the goals"
fi
tracer=""
orb_on_cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null && wait "$tracer" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && timeout 30 "$WINESERVER" -k >/dev/null 2>&1
  [ "$fast" != "$work" ] && rm -rf "$fast"
  return 0
}

orb_screen
orb_prefix "$fast/prefix"
orb_drive e: "$fast/drive" ORBSTICK removable
orb_services
drive="$fast/drive"
host="$WINEPREFIX/drive_c/OrbanaHost"
hosttmp="$WINEPREFIX/drive_c/benchtmp"
mkdir -p "$hosttmp"
data_w='E:\Orbana\Data'; exec_w='E:\Orbana\Exec'; docs_w='E:\Documents'
host_w='C:\OrbanaHost'; tmp_w='C:\benchtmp'; nothing_w='C:\nothing'

# The Wine server of this prefix (the persistent one orb_services started).
server=""
for p in /proc/[0-9]*; do
  [[ "$(readlink "$p/exe" 2>/dev/null)" == */wineserver* ]] || continue
  tr '\0' '\n' < "$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
  server=${p#/proc/}
done
[ -n "$server" ] || orb_die "cannot find the Wine server of $WINEPREFIX to trace"

# make_drive NAME PER_FOLDER GROUPS PER_GROUP: the sample drive with customer
# kernel files added up to PER_FOLDER in each kernel folder, and the settings
# (GROUPS keys of PER_GROUP values) in $work/NAME.tsv for the floor's configuration.
make_drive() {
  python3 - "$root/samples/drive" "$work/$1" "$work/$1.tsv" "$2" "$3" "$4" <<'PY'
import os, random, shutil, sys
sample, out, values_file = sys.argv[1:4]
per_folder, groups, per_group = map(int, sys.argv[4:7])
random.seed(19)
shutil.copytree(sample, out, symlinks=True)
# Stand-ins for the run-time libraries named like the system's, which the sample
# leaves out (a launcher started beside them would load them).
for lib in ("mfc42.dll", "msvcirt.dll", "msvcp60.dll", "msvcrt.dll"):
    with open(os.path.join(out, "Orbana", "Exec", lib), "w", newline="\n") as f:
        f.write(f"Beispieldatei {lib} des Beispiel-Laufwerks\n")
os.makedirs(os.path.join(out, "Documents"), exist_ok=True)
with open(os.path.join(out, ".windows-label"), "w") as f:
    f.write("ORBSTICK")
kernel = os.path.join(out, "Orbana", "Data", "hbkernel")
names = {"bpd": "{:08d}.bpd", "upd": "{:08d}_kunde.upd", "bpk": "{:08d}.bpk", "ptsec": "kunde{:03d}.sec"}
for folder, pattern in names.items():
    path = os.path.join(kernel, folder)
    os.makedirs(path, exist_ok=True)
    i = 0
    while len(os.listdir(path)) < per_folder:
        name = pattern.format(10020000 + i if "{:08d}" in pattern else i)
        i += 1
        if not os.path.exists(os.path.join(path, name)):
            with open(os.path.join(path, name), "wb") as f:
                f.write(os.urandom(random.randint(500, 8000)))
with open(values_file, "w", newline="\n") as f:
    for group in range(groups):
        key = "" if group == 0 else f"Einstellungen\\Gruppe{group:02d}"
        for i in range(per_group):
            f.write(f"{key}\tWert{i:03d}\tInhalt {group}-{i} " + "x" * random.randint(0, 60) + "\n")
PY
}

now() { date +%s%N; }
wine_q() { timeout "$ORB_WINE_TIMEOUT" "$@" </dev/null >/dev/null 2>&1; }
u3() {  # the launcher as the drive's platform software starts it
  U3_APP_DATA_PATH="$data_w" U3_DEVICE_EXEC_PATH="$exec_w" U3_DEVICE_DOCUMENT_PATH="$docs_w" \
    U3_HOST_EXEC_PATH="$host_w" TMP="$tmp_w" TEMP="$tmp_w" "$@"
}
run_launcher() {  # config|stop|cleanup
  local switch
  case $1 in config) switch=-u3hostconfig ;; stop) switch=-u3appstop ;; cleanup) switch=-u3hostcleanup ;;
    idle)  # a stop whose paths all name nothing: its window, and nothing to save
      U3_APP_DATA_PATH="$nothing_w" U3_DEVICE_EXEC_PATH="$nothing_w" U3_DEVICE_DOCUMENT_PATH="$nothing_w" \
        U3_HOST_EXEC_PATH="$nothing_w" TMP="$nothing_w" TEMP="$nothing_w" \
        timeout "$ORB_WINE_TIMEOUT" "$WINE" "$launcher_exe" -u3appstop </dev/null >/dev/null 2>&1 || true
      return ;;
  esac
  u3 "${trace_client[@]}" timeout "$ORB_WINE_TIMEOUT" "$WINE" "$launcher_exe" "$switch" </dev/null >/dev/null 2>&1 || true
}
# The floor shows a plain window while it works, as the launcher's U3 runs show theirs.
run_floor() {
  local floor=("${trace_client[@]}" timeout "$ORB_WINE_TIMEOUT" "$WINE" "$floor_exe" --window)
  case $1 in
    config) "${floor[@]}" "$values_w" "$data_w" "$exec_w" "$host_w" "$tmp_w" "$docs_w" ;;
    stop) "${floor[@]}" stop "$data_w" "$host_w" ;;
    cleanup) "${floor[@]}" cleanup "$exec_w" "$host_w" "$tmp_w" ;;
    idle) "${floor[@]}" ;;  # the window alone
  esac </dev/null >/dev/null 2>&1 || true
}
trace_client=()

# A fingerprint of what the stop may write: reg.xml, the kernel data and their
# previous generation (hbkerne-).
fingerprint() {
  python3 - "$drive/Orbana/Data" <<'PY'
import hashlib, os, sys
data = sys.argv[1]
paths = [os.path.join(data, "reg.xml")]
for folder in ("bpd", "upd", "bpk", "ptsec"):
    top = os.path.join(data, "hbkernel", folder)
    for base, dirs, files in os.walk(top):
        paths += [os.path.join(base, name) for name in files]
for base, dirs, files in os.walk(os.path.join(data, "hbkerne-")):
    paths += [os.path.join(base, name) for name in files]
for path in sorted(paths):
    try:
        st = os.stat(path)
        digest = hashlib.sha1(open(path, "rb").read()).hexdigest()
        print(os.path.relpath(path, data), st.st_ino, st.st_mtime_ns, st.st_size, digest)
    except FileNotFoundError:
        print(os.path.relpath(path, data), "missing")
PY
}

# traced PROGRAM ACTION LABEL: runs one action with the server and the program
# traced; leaves the counts in $counts (JSON) and the fingerprints before and after.
# The server makes, renames and removes names; it writes no file data (its
# writes are its replies), so only the program's writes are traced.
names=open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,link,linkat
names+=,symlink,symlinkat,fsync,fdatasync,sync_file_range,syncfs,sync
writes=write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile
traced() {
  local out="$work/trace/$3" i
  mkdir -p "$work/trace"
  rm -f "$out".*
  find "$drive" > "$out.listing"
  fingerprint > "$out.before"
  readlink "/proc/$server/cwd" > "$out.server.cwd" || true
  pwd > "$out.client.cwd"
  strace -ff -ttt -y -s 0 -qq -e trace="$names" -o "$out.server" -p "$server" 2>"$out.strace-err" &
  tracer=$!
  for i in $(seq 100); do
    [ "$(awk '/^TracerPid:/ {print $2}' "/proc/$server/status")" = "$tracer" ] && break
    kill -0 "$tracer" 2>/dev/null || orb_die "strace could not attach to the Wine server: $(cat "$out.strace-err")"
    sleep 0.05
  done
  trace_client=(strace -ff --seccomp-bpf -ttt -y -s 0 -qq -e trace="$names,$writes" -o "$out.client")
  "run_$1" "$2"
  trace_client=()
  kill "$tracer"; wait "$tracer" 2>/dev/null || true
  tracer=""
  fingerprint > "$out.after"
  local files=()
  for i in "$out".server.[0-9]* "$out".client.[0-9]*; do [ -e "$i" ] && files+=("$i"); done
  counts=$(python3 "$root/scripts/count-drive-ops.py" "$drive" "$out.listing" "${files[@]}" \
             ${ops_file:+--ops "$ops_file" --label "$3"})
  changed=$(diff "$out.before" "$out.after" | grep -c '^>' || true)
}

timed() {  # PROGRAM ACTION: seconds of one run
  local t0 t1
  local s0 s1 cpu
  s0=$(server_ticks); t0=$(now)
  # The program's processor time (user and system, its children included) as
  # the shell's "times" reports it for the subshell that waited for them.
  cpu=$("run_$1" "$2"; times)
  t1=$(now); s1=$(server_ticks)
  cpu=${cpu##*$'\n'}
  awk -v w="$((t1 - t0))" -v s="$((s1 - s0))" -v hz="$clock_hz" -v t="$cpu" 'BEGIN {
    split(t, f, " "); c = 0
    for (i = 1; i <= 2; i++) { split(f[i], m, /[ms]/); c += m[1] * 60 + m[2] }
    printf "%.4f,%.4f", w / 1e9, c + s / hz }'
}
# The Wine server's processor time so far, in clock ticks: its share of a
# program's requests belongs to that program's run.
server_ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
clock_hz=$(getconf CLK_TCK)
# col N VALUES...: the Nth figure of each "wall,processor" pair.
col() { local n=$1; shift; printf '%s\n' "$@" | cut -d, -f"$n"; }

restore_drive() { rm -rf "$drive"; cp -a "$work/base-$drive_name" "$drive"; }
# Every session ends with a clean-up, which deletes the keys; the files go here
# as well in case one was left.
fresh_host() { rm -rf "$host" "$hosttmp/CatClient"; }
forget_settings() {
  orb_wine_quiet reg delete 'HKCU\Software\Orbana_MV' /f || true
  orb_wine_quiet reg delete 'HKCU\Software\Orbana_MV_Launcher' /f || true
}
changed_file=""
session() {  # a|b|c: what the banking application changed on the host
  case $1 in
    a) head -c 4321 /dev/urandom > "$host/hbkernel/upd/$changed_file" ;;
    b) ;;
    c) orb_wine_quiet reg add 'HKCU\Software\Orbana_MV\Einstellungen\Gruppe01' /v Wert001 /d "geaendert $RANDOM" /f ;;
  esac
}
check_config() {  # PROGRAM: the configuration did its work
  local copied
  copied=$(find "$host" -maxdepth 1 -type f | wc -l)
  [ "$copied" -ge 71 ] || orb_die "$1: the configuration copied $copied of 71 program files"
  [ -f "$host/hbkernel/upd/$changed_file" ] || orb_die "$1: the configuration did not copy the kernel data"
}
check_stop() {  # PROGRAM SCENARIO: the stop carried the session's change
  if [ "$2" = a ] && ! cmp -s "$host/hbkernel/upd/$changed_file" "$drive/Orbana/Data/hbkernel/upd/$changed_file"; then
    orb_die "$1: the stop did not carry the changed kernel file to the drive"
  fi
  if [ "$2" = c ] && ! grep -q 'name="Wert001" value="geaendert' "$drive/Orbana/Data/reg.xml"; then
    orb_die "$1: the stop did not carry the changed setting to reg.xml"
  fi
  local saved
  saved=$(grep -c '<v ' "$drive/Orbana/Data/reg.xml" || true)
  [ "$saved" = "$values" ] || orb_die "$1: reg.xml holds $saved values after the stop, not $values"
}

# One session of PROGRAM in SCENARIO, timed: prints "config stop cleanup" seconds.
timed_session() {
  local c s k
  restore_drive; fresh_host
  c=$(timed "$1" config); check_config "$1"
  session "$2"
  s=$(timed "$1" stop); check_stop "$1" "$2"
  k=$(timed "$1" cleanup)
  echo "$c $s $k"
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }
# The median of the ratios of the two programs' runs taken side by side: a
# machine whose load drifts slows both of a pair alike.
paired_ratio() {  # "floor times" "launcher times"
  paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{print ($1 > 0) ? $2 / $1 : 0}' | median
}
verdict() { if awk -v v="$1" -v g="$2" 'BEGIN { exit !(v <= g) }'; then echo pass; else echo FAIL; fi; }
goals=()
goal() { goals+=("$(printf '%-4s  %s' "$1" "$2")"); }

declare -A T C
values=0
declare -A scenario_name=([a]="one kernel file changed" [b]="nothing changed" [c]="one setting changed")

bench_drive() {  # NAME PER_FOLDER GROUPS PER_GROUP [SCENARIOS [RUNS [TRACE]]]
  drive_name=$1
  local scenarios=${5:-a b c} drive_runs=${6:-$runs} trace=${7:-yes}
  make_drive "$1" "$2" "$3" "$4"
  # The launcher is one of the program files the configuration copies.
  cp "$launcher_exe" "$work/$1/Orbana/Exec/orbwusb.exe"
  values_w=$(orb_winpath "$work/$1.tsv")
  changed_file=12345678_kunde.upd
  # The drive as the launcher's own sessions leave it: the settings made once,
  # saved by a stop, then a whole session (configuration and stop) on top.
  rm -rf "$drive"; cp -a "$work/$1" "$drive"
  fresh_host; forget_settings
  run_floor config
  run_launcher stop; run_launcher cleanup
  run_launcher config; run_launcher stop; run_launcher cleanup
  [ -f "$drive/Orbana/Data/reg.xml" ] || orb_die "the launcher wrote no reg.xml on the $1 drive"
  rm -rf "$work/base-$1"; cp -a "$drive" "$work/base-$1"
  local kernel_files
  kernel_files=$(find "$work/$1/Orbana/Data/hbkernel" -type f | wc -l)
  values=$(grep -c '<v ' "$drive/Orbana/Data/reg.xml" || true)
  echo
  echo "== $1 drive: $kernel_files customer kernel files, reg.xml of $values values ($(wc -c < "$drive/Orbana/Data/reg.xml") bytes)"

  # Timed sessions, floor and launcher alternating.
  local sc i n p order c s k
  T=(); C=()
  local first=${scenarios%% *}
  timed_session floor "$first" >/dev/null; timed_session launcher "$first" >/dev/null  # warm-up
  for sc in $scenarios; do
    # The scenarios without a time goal run half as often.
    n=$drive_runs; [ "$sc" = a ] || [ "$sc" = b ] || n=$(( (drive_runs + 1) / 2 ))
    for ((i = 0; i < n; i++)); do
      if ((i % 2)); then order="launcher floor"; else order="floor launcher"; fi
      for p in $order; do
        read -r c s k <<< "$(timed_session "$p" "$sc")"
        [ -n "$k" ] || orb_die "a session of the $p in scenario $sc failed (see above)"
        T[$p,config]+="$c "; T[$p,stop-$sc]+="$s "; T[$p,cleanup]+="$k "; T[$p,cleanup-$sc]+="$k "
        # What starting and ending alone costs each program (after the
        # clean-up, so the launcher's run finds nothing to do).
        [ "$sc" = "$first" ] && T[$p,idle]+="$(timed "$p" idle) "
      done
    done
  done

  # Traced sessions: the drive operations of each action.
  [ "$trace" = yes ] && for p in floor launcher; do
    for sc in a b c; do
      restore_drive; fresh_host
      if [ "$sc" = a ]; then traced "$p" config "$1-$p-config"; C[$p,config]=$counts; else run_"$p" config; fi
      check_config "$p"
      session "$sc"
      traced "$p" stop "$1-$p-stop-$sc"; C[$p,stop-$sc]=$counts; C[$p,stop-$sc,changed]=$changed
      check_stop "$p" "$sc"
      if [ "$sc" = a ]; then traced "$p" cleanup "$1-$p-cleanup"; C[$p,cleanup]=$counts; else run_"$p" cleanup; fi
    done
  done

  echo "times on $storage; medians of $drive_runs runs ($(( (drive_runs + 1) / 2 )) for the stops without a goal), seconds"
  echo "of the whole process, start-up included; ratio: the median of the ratios of runs side by"
  echo "side; cpu: the same for processor time (the program's and the Wine server's during its run),"
  echo "steadier than the wall time on a loaded machine; the goals are on the wall time"
  printf '%-34s %8s %9s %6s %6s  %s\n' "" floor launcher ratio cpu goal
  local action label ratio limit mf ml cpu_ratio
  printf '%-34s %8s %9s %6.2f %6.2f\n' "start and end only" "$(col 1 ${T[floor,idle]} | median)" \
    "$(col 1 ${T[launcher,idle]} | median)" "$(paired_ratio "$(col 1 ${T[floor,idle]})" "$(col 1 ${T[launcher,idle]})")" \
    "$(paired_ratio "$(col 2 ${T[floor,idle]})" "$(col 2 ${T[launcher,idle]})")"
  local shown=(config) sc2
  for sc2 in $scenarios; do shown+=("stop-$sc2"); done
  shown+=(cleanup)
  [[ " $scenarios " == *" b "* ]] && shown+=(cleanup-b)
  for action in "${shown[@]}"; do
    case $action in
      config) label="configuration"; limit=1.15 ;;
      cleanup) label="clean-up"; limit=1.15 ;;
      cleanup-b) label="clean-up after no change"; limit=1.00 ;;
      stop-a) label="stop, ${scenario_name[a]}"; if [ "$1" = large ]; then limit=1.00; else limit=1.15; fi ;;
      *) label="stop, ${scenario_name[${action#stop-}]}"; limit="" ;;
    esac
    mf=$(col 1 ${T[floor,$action]} | median)
    ml=$(col 1 ${T[launcher,$action]} | median)
    ratio=$(paired_ratio "$(col 1 ${T[floor,$action]})" "$(col 1 ${T[launcher,$action]})")
    cpu_ratio=$(paired_ratio "$(col 2 ${T[floor,$action]})" "$(col 2 ${T[launcher,$action]})")
    if [ -n "$limit" ]; then
      printf '%-34s %8s %9s %6.2f %6.2f  <= %s %s\n' "$label" "$mf" "$ml" "$ratio" "$cpu_ratio" "$limit" \
        "$(verdict "$ratio" "$limit")"
      goal "$(verdict "$ratio" "$limit")" "$1 drive, tmpfs: $label at most $limit x its floor ($(printf '%.2f' "$ratio") x)"
    else
      printf '%-34s %8s %9s %6.2f %6.2f\n' "$label" "$mf" "$ml" "$ratio" "$cpu_ratio"
    fi
  done

  if [[ " $scenarios " == *" b "* ]]; then
    # The floor's stop is one plain export of the key; its clean-up holds the
    # plain delete of it. Start and end alone are taken off both.
    local idle_f stop_f clean_f stop_l clean_l export_f
    idle_f=$(col 1 ${T[floor,idle]} | median)
    stop_f=$(col 1 ${T[floor,stop-b]} | median); clean_f=$(col 1 ${T[floor,cleanup-b]} | median)
    stop_l=$(col 1 ${T[launcher,stop-b]} | median); clean_l=$(col 1 ${T[launcher,cleanup-b]} | median)
    export_f=$(awk -v s="$stop_f" -v i="$idle_f" 'BEGIN { e = s - i; printf "%.3f", (e > 0 ? e : 0) }')
    echo "session that changed nothing: stop $stop_l s (floor, one export: $stop_f s), clean-up $clean_l s"
    echo "  (floor, the deletes: $clean_f s); one export of the key alone: about $export_f s"
    local bound
    bound=$(awk -v c="$clean_f" -v e="$export_f" 'BEGIN { printf "%.3f", c + 0.25 * e }')
    goal "$(verdict "$clean_l" "$bound")" "$1 drive: clean-up after no change at most the floor's deletes plus 0.25 of an export ($clean_l s <= $bound s)"
    if [ "$1" = huge ]; then
      goal "$(verdict "$stop_l" 0.999)" "huge drive: stop after no change under 1 s ($stop_l s)"
    fi
  fi

  [ "$trace" = yes ] || return 0
  echo
  echo "drive operations (strace of the Wine server and the program; paths below the drive only)"
  echo "dir. writes = created + renamed + deleted + linked + folders made + folders removed;"
  echo "slow stick = 25 ms a directory write + 30 ms a flush + bytes at 5 MB/s"
  printf '%-30s %-8s %7s %7s %7s %7s %6s %6s %7s %9s %7s\n' action program flushes created renamed deleted \
    mkdir rmdir "dir.wr" "KB written" "stick s"
  for action in config stop-a stop-b stop-c cleanup; do
    case $action in config) label="configuration" ;; cleanup) label="clean-up" ;;
      *) label="stop, ${scenario_name[${action#stop-}]}" ;; esac
    for p in floor launcher; do
      python3 - "${C[$p,$action]}" "$label" "$p" <<'PY'
import json, sys
c, label, program = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3]
writes = c["creates"] + c["renames"] + c["deletes"] + c["links"] + c["mkdirs"] + c["rmdirs"]
stick = 0.025 * writes + 0.030 * c["flushes"] + c["bytes"] / 5e6
created = f'{c["creates"]}' + (f'({c["creates"] - c["new_names"]})' if c["creates"] != c["new_names"] else "")
print(f'{label:30} {program:8} {c["flushes"]:7} {created:>7} {c["renames"]:7} {c["deletes"] + c["links"]:7} '
      f'{c["mkdirs"]:6} {c["rmdirs"]:6} {writes:7} {c["bytes"] / 1024:9.1f} {stick:7.2f}')
PY
    done
  done
  echo "(created: every open with O_CREAT; in brackets those of a name that already existed)"

  # The goals from the counts.
  local w f s untouched
  read -r w f s < <(python3 -c '
import json, sys
c = json.loads(sys.argv[1])
w = c["creates"] + c["renames"] + c["deletes"] + c["links"] + c["mkdirs"] + c["rmdirs"]
print(w, c["flushes"], round(0.025 * w + 0.030 * c["flushes"] + c["bytes"] / 5e6, 3))' "${C[launcher,stop-a]}")
  goal "$(verdict "$w" 12)" "$1 drive: stop after one changed kernel file, no setting: at most 12 directory writes ($w)"
  goal "$(verdict "$f" 3)" "$1 drive: stop after one changed kernel file, no setting: at most 3 flushes ($f)"
  untouched=${C[launcher,stop-b,changed]}
  goal "$(verdict "$untouched" 0)" "$1 drive: stop after no change leaves reg.xml, the kernel data and their generation untouched ($untouched of them rewritten or changed)"
  if [ "$1" = large ]; then
    goal "$(verdict "$s" 0.999)" "large drive: projected stop on a slow stick, one kernel file changed, under 1 s (${s} s)"
  fi
}

echo "U3 actions against their floor: $(basename "$build")/orbwusb.exe, $(basename "$build")/tests/hostops/bench_hostconfig_floor.exe"
for name in ${BENCH_STICK_DRIVES:-sample large huge}; do
  case $name in
    sample) bench_drive sample 5 12 33 ;;
    large) bench_drive large 50 40 100 ;;
    huge) bench_drive huge 5 300 1000 b "${BENCH_STICK_HUGE_RUNS:-2}" no ;;
    *) orb_die "no drive named $name (sample, large, huge)" ;;
  esac
done

echo
echo "goals (figures above; the script does not fail on them)"
printf '  %s\n' "${goals[@]}"
