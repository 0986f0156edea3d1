# Sourced (not run) by every script that runs our Windows programs under Wine:
# where Wine is, a work folder with its clean-up, prefixes of our own, drives,
# a virtual screen and Wine's background services.
#
#   source "$root/scripts/wine-env.sh"
#   orb_work orbtest              # $orb_work_dir, removed on exit, INT or TERM
#   orb_screen                    # Xvfb; exports DISPLAY or stops the script
#   orb_prefix "$orb_work_dir/prefix"
#   orb_drive e: "$folder" ORBTEST removable
#   orb_services                  # persistent server and services, output detached
#   orb_wine prog.exe args        # a Windows program, bounded in time, output kept
#
# Every wait on Wine is bounded (ORB_WINE_TIMEOUT seconds, default 300): a
# helper that crashes under the 32-bit emulation must not hang a script. Every
# Wine program a script runs goes through orb_wine (or, where a tool needs the
# command as words, "${orb_wine_command[@]}").

# The 64-bit loader; it hands 32-bit programs over to the 32-bit loader when
# wine32 is installed. Plain "wine" is the 32-bit loader then: never use it.
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
ORB_WINE_TIMEOUT=${ORB_WINE_TIMEOUT:-300}
# No crash handler (itself 32-bit, it hangs under the emulation), no menu
# entries, no Mono or Gecko installer dialogs.
ORB_WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

orb_prefixes=()
orb_xvfb_pid=""
orb_work_dir=""

orb_die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# The bounded Wine command as words, for a tool that starts it itself (a timer).
# ORB_WINE_TIMEOUT counts as it stands when this file is sourced.
orb_wine_command=(timeout "$ORB_WINE_TIMEOUT" "$WINE")

# orb_wine ARGS...: runs a Wine command bounded in time, without input; its
# output and exit status are kept. One that hits the limit is ended, says so on
# standard error and gives status 124.
orb_wine() {
  local status=0
  "${orb_wine_command[@]}" "$@" </dev/null || status=$?
  [ "$status" -eq 124 ] && echo "$(basename "$0"): wine $1 did not end within ${ORB_WINE_TIMEOUT} s" >&2
  return "$status"
}
# The same without output.
orb_wine_quiet() { orb_wine "$@" >/dev/null 2>&1; }

orb_cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # A script's own clean-up first (processes it started, mounts).
  if declare -F orb_on_cleanup >/dev/null; then orb_on_cleanup || true; fi
  local prefix
  for prefix in "${orb_prefixes[@]}"; do
    WINEPREFIX="$prefix" timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true
  done
  [ -n "$orb_xvfb_pid" ] && kill "$orb_xvfb_pid" >/dev/null 2>&1 || true
  [ -n "$orb_work_dir" ] && rm -rf "$orb_work_dir"
  exit "$status"
}

# orb_work NAME: a fresh folder /tmp/NAME.XXXXXX in $orb_work_dir; everything
# made through this file is removed again when the script ends, and INT or TERM
# end the script (after the clean-up) instead of letting it run on.
orb_work() {
  orb_work_dir=$(mktemp -d "/tmp/${1:-orbwine}.XXXXXX")
  trap orb_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# orb_screen [WxHxD]: an Xvfb screen of our own; exports DISPLAY. A screen that
# does not come up stops the script with a message.
orb_screen() {
  local geometry=${1:-1024x768x24} display_file="$orb_work_dir/display"
  command -v Xvfb >/dev/null || orb_die "Xvfb is missing (scripts/setup-deps.sh installs it)"
  : > "$display_file"
  Xvfb -displayfd 9 -screen 0 "$geometry" -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
  orb_xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$orb_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$display_file" ] || orb_die "the virtual screen (Xvfb) did not start"
  export DISPLAY=":$(head -n1 "$display_file")"
}

# orb_prefix DIR: a fresh 64-bit prefix (its syswow64 filled when 32-bit Wine is
# there), made current. Wine places windows itself: without a window manager
# every hide would otherwise wait for one.
orb_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="$ORB_WINEDLLOVERRIDES" WINEARCH=win64
  orb_prefixes+=("$WINEPREFIX")
  orb_wine_quiet wineboot --init || orb_die "wineboot --init failed or hung in $WINEPREFIX"
  orb_wine_quiet reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
  orb_wine_quiet reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f
}

# orb_drive LETTER FOLDER [LABEL] [removable]: maps the folder as a drive of the
# current prefix (takes effect with orb_services).
orb_drive() {
  local letter=$1 folder=$2 label=${3:-} kind=${4:-}
  mkdir -p "$folder"
  [ -n "$label" ] && printf '%s' "$label" > "$folder/.windows-label"
  ln -sfn "$folder" "$WINEPREFIX/dosdevices/$letter"
  if [ "$kind" = removable ]; then
    orb_wine_quiet reg add 'HKLM\Software\Wine\Drives' /v "$letter" /t REG_SZ /d floppy /f
  fi
}

# orb_services: lets the set-up settle, then keeps a persistent server and
# Wine's background services running with their output detached, so that a
# harness reading a program's output does not wait for them for ever.
orb_services() {
  timeout "$ORB_WINE_TIMEOUT" "$WINESERVER" -w || orb_die "the Wine server of $WINEPREFIX did not settle"
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  orb_wine_quiet wineboot || orb_die "Wine's services did not start in $WINEPREFIX"
}

# orb_stop_prefix: ends the current prefix's server and everything in it.
orb_stop_prefix() {
  [ -n "${WINEPREFIX:-}" ] && timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true
}

# orb_winpath UNIX_PATH: the path as Wine's Z: drive shows it.
orb_winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# orb_i686_enable: makes 32-bit Windows programs startable (32-bit Wine under
# user-mode emulation). Returns 1 with the reason in $orb_i686_reason when not.
orb_i686_reason=""
orb_i686_enable() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" ||
     ! dpkg-query -W -f='${Status}' wine32-preloader:i386 2>/dev/null | grep -q "install ok installed"; then
    orb_i686_reason="32-bit Wine (wine32:i386, wine32-preloader:i386) is not installed; scripts/setup-deps.sh installs it as root"
    return 1
  fi
  [ -x /usr/bin/qemu-i386-static ] || { orb_i686_reason="qemu-user-static is not installed"; return 1; }
  if [ ! -e "$entry" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      orb_i686_reason="the emulator's binfmt_misc entry is missing and setting it up needs root"
      return 1
    fi
    mountpoint -q /proc/sys/fs/binfmt_misc ||
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
      { orb_i686_reason="could not mount binfmt_misc"; return 1; }
    [ -e "$entry" ] || printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > /proc/sys/fs/binfmt_misc/register 2>/dev/null
    [ -e "$entry" ] || { orb_i686_reason="could not register the i386 emulator with binfmt_misc"; return 1; }
  fi
  grep -qx enabled "$entry" || { orb_i686_reason="the i386 emulator's binfmt_misc entry is disabled"; return 1; }
  return 0
}
