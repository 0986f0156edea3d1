# Sourced (not run) by every script that runs our Windows programs under Wine:
# where Wine is, a work folder with its clean-up, prefixes of our own, drives,
# a virtual screen and Wine's background services.
#
#   source "$root/scripts/wine-env.sh"
#   orb_work orbtest              # $orb_work_dir, removed on exit, INT or TERM
#   orb_screen                    # Xvfb; exports DISPLAY or stops the script
#   orb_prefix "$orb_work_dir/prefix"
#   orb_drive e: "$folder" ORBTEST removable
#   orb_fat_drive e: "$folder" ORBTEST   # the same on a FAT32/exFAT image (or a folder)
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
orb_xvfb_pids=()
orb_work_dir=""
orb_fat_mounts=()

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
  # After Wine (nothing holds a file on them any more), before the work folder.
  local mount
  for mount in "${orb_fat_mounts[@]}"; do orb_fat_unmount "$mount" || status=1; done
  local pid
  for pid in "${orb_xvfb_pids[@]}"; do kill "$pid" >/dev/null 2>&1 || true; done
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

# orb_screen [WxHxD] [FILE]: an Xvfb screen of our own; exports DISPLAY. A screen
# that does not come up stops the script with a message. FILE (default: in the
# work folder) receives the display number; a script may start several screens.
orb_screen() {
  local geometry=${1:-1024x768x24} display_file=${2:-"$orb_work_dir/display"}
  command -v Xvfb >/dev/null || orb_die "Xvfb is missing (scripts/setup-deps.sh installs it)"
  : > "$display_file"
  Xvfb -displayfd 9 -screen 0 "$geometry" -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
  orb_xvfb_pid=$!
  orb_xvfb_pids+=("$orb_xvfb_pid")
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

# orb_fat_mount FOLDER LABEL [SIZE_MB]: a fresh image FOLDER.img of the file
# system ORB_TEST_FS names, fat32 or exfat (sparse, volume label LABEL or none
# for "", a random serial number) mounted over FOLDER with FUSE, unmounted,
# checked and removed by the clean-up. Sets $orb_fat_fs to the file system.
# Returns 1 with the reason in $orb_fat_reason where that cannot be done, or
# when ORB_TEST_FS asks for neither.
#
# Pitfall: fusefat (0.1a) marks the first cluster of a file that is truncated
# and written again as free while the file still uses it. Its allocator hands
# out clusters from where it last stopped, so that cluster is only given to
# another file once the allocator has gone round the whole image; then both
# files share it and one loses its content. The image is therefore large
# (sparse: only what is written takes room), and orb_fat_unmount fails the
# run when the allocator got past half of it or fsck.fat finds shared clusters.
# Worse, the same defect leaves a file that was overwritten through an open
# handle (open, truncate to 0, write: what Wine does for CREATE_ALWAYS on an
# existing file) starting at cluster 0; deleting it later sends fusefat into
# an endless loop, and every process that touches the mount hangs with it
# (seen in BankData.MovedOntoTheDriveReplacingItsEarlierContent). So FAT32
# drives are asked for with ORB_TEST_FS=fat32; plain folders are the default.
# exfat-fuse has no such defect (fsck.exfat checks its image at the end), but
# a file rewritten under a name that differs in case only reads back with its
# old length (TestDrives.PortableDrivesAreFatWithoutLinks), so exFAT, too, is
# asked for (ORB_TEST_FS=exfat).
orb_fat_reason=""
orb_fat_fs=""
orb_fat_mount() {
  local folder=$1 label=${2:-} size=${3:-2048}
  local image="$folder.img"
  orb_fat_reason=""
  orb_fat_fs=${ORB_TEST_FS:-folder}
  case "$orb_fat_fs" in
    fat32|exfat) ;;
    *) orb_fat_reason="ORB_TEST_FS=exfat or fat32 asks for an image (scripts/wine-env.sh says why fat32 is not usable)"
       return 1 ;;
  esac
  if [ "$(id -u)" -ne 0 ]; then orb_fat_reason="FUSE mounts need root here"; return 1; fi
  if [ ! -c /dev/fuse ]; then orb_fat_reason="/dev/fuse is missing"; return 1; fi
  local tool tools=(mkfs.vfat fsck.fat fusefat fusermount) package="dosfstools and fusefat"
  [ "$orb_fat_fs" = exfat ] && tools=(mkfs.exfat tune.exfat fsck.exfat mount.exfat-fuse fusermount) package="exfatprogs and exfat-fuse"
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null ||
      { orb_fat_reason="$tool is missing (scripts/setup-deps.sh installs $package)"; return 1; }
  done
  mkdir -p "$folder"
  # FAT32 wants at least 65525 clusters: 4 KB clusters need 260 MB and more.
  if [ "$orb_fat_fs" = fat32 ] && [ "$size" -lt 260 ]; then
    orb_fat_reason="a FAT32 image with 4 KB clusters needs 260 MB or more"
    return 1
  fi
  rm -f "$image"
  truncate -s "${size}M" "$image" || { orb_fat_reason="could not make $image"; return 1; }
  local volume_id
  volume_id=$(od -An -N4 -tx4 /dev/urandom | tr -d ' \n')
  if [ "$orb_fat_fs" = fat32 ]; then
    local args=(-F 32 -S 512 -s 8 -i "$volume_id")
    [ -n "$label" ] && args+=(-n "$label")
    mkfs.vfat "${args[@]}" "$image" >/dev/null 2>&1 || { orb_fat_reason="mkfs.vfat failed on $image"; return 1; }
    # -s: one request at a time; fusefat keeps no locks of its own.
    if ! fusefat -s -o rw+,attr_timeout=0 "$image" "$folder" >/dev/null 2>&1 || ! mountpoint -q "$folder"; then
      orb_fat_reason="fusefat could not mount $image (FUSE not usable here)"
      rm -f "$image"
      return 1
    fi
  else
    # 4 KB clusters: small files cost little, as on the smaller sticks.
    local args=(-c 4K)
    [ -n "$label" ] && args+=(-L "$label")
    { mkfs.exfat "${args[@]}" "$image" && tune.exfat -I "0x$volume_id" "$image"; } >/dev/null 2>&1 ||
      { orb_fat_reason="mkfs.exfat failed on $image"; rm -f "$image"; return 1; }
    # As root exfat-fuse mounts block devices only: the image goes through a loop device.
    local device
    if ! device=$(orb_loop_attach "$image"); then
      orb_fat_reason="no loop device for $image (losetup -f failed)"
      rm -f "$image"
      return 1
    fi
    # attr_timeout=0: a size another process just changed is seen at once.
    if ! mount.exfat-fuse -o attr_timeout=0,entry_timeout=0 "$device" "$folder" >/dev/null 2>&1 ||
       ! mountpoint -q "$folder"; then
      orb_fat_reason="exfat-fuse could not mount $image (FUSE not usable here)"
      losetup -d "$device" 2>/dev/null
      rm -f "$image" "$image.loop"
      return 1
    fi
  fi
  orb_fat_mounts+=("$folder")
  # fusefat shows the label's directory entry as an empty file, which Windows
  # never lists; Wine reads neither it nor the boot sector of an image file, so
  # the label and serial number reach Wine through its own files in the root.
  [ "$orb_fat_fs" = fat32 ] && [ -n "$label" ] && rm -f "$folder/$label"
  printf '%s' "$volume_id" > "$folder/.windows-serial"
  return 0
}

# orb_loop_attach IMAGE: attaches the image to a free loop device and prints
# the device. Where every loop device node of /dev is taken (a container's /dev
# holds eight, and workers side by side need more), the kernel is asked for a
# free device (LOOP_CTL_GET_FREE makes one when none is free) and its node is
# made beside the image as IMAGE.loop, which orb_fat_unmount detaches and removes.
orb_loop_attach() {
  local image=$1 device attempt number node
  device=$(losetup -f --show "$image" 2>/dev/null) && { echo "$device"; return 0; }
  for attempt in 1 2 3 4 5; do
    number=$(python3 -c 'import fcntl, os; print(fcntl.ioctl(os.open("/dev/loop-control", os.O_RDWR), 0x4C82))' \
             2>/dev/null) || return 1
    node=/dev/loop$number
    if [ ! -b "$node" ]; then
      node=$image.loop
      rm -f "$node"
      mknod "$node" b $(tr ':' ' ' < "/sys/block/loop$number/dev") 2>/dev/null || return 1
    fi
    # Another process may have taken the device meanwhile: ask again.
    losetup "$node" "$image" 2>/dev/null && { echo "$node"; return 0; }
    [ "$node" = "$image.loop" ] && rm -f "$node"
  done
  return 1
}

# orb_fat_unmount FOLDER: unmounts a drive orb_fat_mount made, checks and
# removes its image. Returns 1, saying why, when the check finds the image
# damaged, or when fusefat may have given one cluster to two files during the
# run (see orb_fat_mount).
orb_fat_unmount() {
  local folder=$1 image="$1.img" i pid
  # /proc/mounts, not mountpoint(1): a mount whose FUSE process died answers no stat.
  for i in 1 2 3 4 5; do
    grep -qs " $folder fuse" /proc/mounts || break
    fusermount -u "$folder" >/dev/null 2>&1 || sleep 0.2
  done
  if grep -qs " $folder fuse" /proc/mounts; then
    # A fusefat that hangs (see orb_fat_mount) blocks every process that looks at the mount.
    pid=$(ps -eo pid=,args= | awk -v a="$image $folder" -v b="$(losetup -j "$image" -O NAME -n 2>/dev/null | head -n1) $folder" \
      '(index($0, a) || index($0, b)) && / (fusefat|mount\.exfat-fuse) / {print $1}')
    [ -n "$pid" ] && kill -9 $pid 2>/dev/null
    fusermount -uz "$folder" >/dev/null 2>&1
    echo "The FAT drive behind $folder did not answer any more; its FUSE process was ended." >&2
    rm -f "$image"
    return 1
  fi
  [ -f "$image" ] || return 0
  # exfat-fuse writes its last changes as it ends, a moment after the unmount;
  # then its loop device goes.
  local device
  device=$(losetup -j "$image" -O NAME -n 2>/dev/null | head -n1)
  [ -b "$image.loop" ] && device="$image.loop"
  if [ -n "$device" ]; then
    for i in $(seq 50); do
      pgrep -f "mount.exfat-fuse .*$device $folder" >/dev/null 2>&1 || break
      sleep 0.1
    done
    losetup -d "$device" 2>/dev/null
    rm -f "$image.loop"
  fi
  local status=0 report total next
  if [ "$(od -An -c -j 3 -N5 "$image" | tr -d ' ')" = EXFAT ]; then
    if ! report=$(fsck.exfat -n "$image" 2>&1); then
      echo "The exFAT image behind $folder ended damaged: results on it are not to be trusted." >&2
      printf '%s\n' "$report" | tail -n 5 >&2
      status=1
    fi
    rm -f "$image"
    return $status
  fi
  report=$(fsck.fat -n "$image" 2>&1)
  # "IMAGE: N files, USED/TOTAL clusters"; the allocator's next cluster from the FS information sector.
  total=$(printf '%s\n' "$report" | sed -n 's|.* files, [0-9]*/\([0-9]*\) clusters$|\1|p' | tail -n1)
  next=$(od -An -tu4 -j $(( $(od -An -tu2 -j 48 -N2 "$image") * 512 + 492 )) -N4 "$image" | tr -d ' ')
  if printf '%s\n' "$report" | grep -q "share clusters"; then
    echo "The FAT image behind $folder ended with files sharing clusters: results on it are not to be trusted." >&2
    status=1
  elif [ -n "$total" ] && [ -n "$next" ] && [ "$next" -gt $(( total / 2 )) ]; then
    echo "The run took $next of the $total clusters of the FAT image behind $folder: make it larger (orb_fat_mount)." >&2
    status=1
  fi
  rm -f "$image"
  return $status
}

# orb_fat_drive LETTER FOLDER LABEL [SIZE_MB]: a removable drive on a FAT32 or
# exFAT image (orb_fat_mount), or, where that cannot be made, on the plain
# folder, saying why in one line. Sets $orb_fat_kind to "fat32", "exfat" or
# "folder".
orb_fat_kind=""
orb_fat_drive() {
  local letter=$1 folder=$2 label=${3:-} size=${4:-512}
  if orb_fat_mount "$folder" "$label" "$size"; then
    orb_fat_kind=$orb_fat_fs
  else
    orb_fat_kind=folder
    echo "Drive ${letter^^} is a plain folder, not FAT: $orb_fat_reason"
  fi
  orb_drive "$letter" "$folder" "$label" removable
  [ "$orb_fat_kind" = exfat ] && orb_drive_without_device "$letter"
  return 0
}

# orb_drive_without_device LETTER: keeps Wine from taking the block device
# behind the drive's folder for the drive. Without its own device link Wine
# opens the device /proc/mounts names for the folder (the loop device under an
# exFAT image); the mount manager knows no volume by that device, and
# GetVolumeInformation fails. A link to a folder cannot be opened as a device,
# so Wine asks for the drive by its letter and the mount manager answers with
# the label and serial number from .windows-label and .windows-serial (read
# when Wine's services start).
orb_drive_without_device() {
  mkdir -p "$WINEPREFIX/no-device"
  ln -sfn "$WINEPREFIX/no-device" "$WINEPREFIX/dosdevices/$1:"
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
