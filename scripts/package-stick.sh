#!/usr/bin/env bash
# The program folder of a plain USB stick or a mIDentity device:
#   scripts/package-stick.sh [--programs DIR] APPFOLDER OUTFOLDER
# OUTFOLDER (made; it must not exist yet) receives every file and folder of
# APPFOLDER (the application's folder, the one that holds Orbana.exe) and our
# orbwusb.exe, lokset.exe and orbstart.exe from DIR (default dist/i686, the
# 32-bit shipping build). Copied onto the stick as it stands, it is started with
# orbstart.exe (a USB stick) or orbstart.exe -midentity (a mIDentity device).
# APPFOLDER must hold every program file the launcher copies
# (scripts/program-files.py --required): one missing is refused, each missing
# name said, and nothing is made. Any failure: a message and a non-zero exit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
die() { echo "package-stick.sh: $*" >&2; exit 1; }

programs="$root/dist/i686"
while [ $# -gt 0 ]; do
  case "$1" in
    --programs) programs=${2:?--programs needs a folder}; shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || die "usage: package-stick.sh [--programs DIR] APPFOLDER OUTFOLDER"
app=$1 out=$2
[ -d "$app" ] || die "the application folder $app does not exist"
[ ! -e "$out" ] || die "$out exists already; name a new folder"
for file in orbwusb.exe lokset.exe orbstart.exe; do
  [ -f "$programs/$file" ] || die "$programs/$file is missing; run scripts/build.sh or name the folder with --programs"
done
missing=$(python3 "$root/scripts/program-files.py" --check "$app") ||
  die "the application folder $app lacks $(printf '%s\n' "$missing" | wc -l) of the program files the launcher copies onto the host (the application folder is the one that holds Orbana.exe; scripts/program-files.py --required lists them all): $(printf '%s\n' "$missing" | tr '\n' ' ')"
if [ -n "$(find "$app" -type l -print -quit)" ]; then
  die "the application folder holds symbolic links: $(find "$app" -type l | head -3 | tr '\n' ' ')"
fi

stage="$out.tmp$$"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"
cp -R "$app/." "$stage/"
cp "$programs/orbwusb.exe" "$programs/lokset.exe" "$programs/orbstart.exe" "$stage/"
mv "$stage" "$out"
trap - EXIT
echo "$out"
