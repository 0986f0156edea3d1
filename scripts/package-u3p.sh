#!/usr/bin/env bash
# The U3 package of the application with our programs:
#   scripts/package-u3p.sh [--programs DIR] [--data DIR] [--version V] APPFOLDER [OUT]
# OUT (default dist/orbana-mobile-<version>.u3p) is a zip with four top-level
# folders, each with an entry of its own even when empty:
#   manifest/  manifest.u3i, from packaging/manifest.u3i with the version
#   device/    what the platform puts in the drive's program folder
#              (U3_DEVICE_EXEC_PATH): every file and folder of APPFOLDER, and our
#              orbwusb.exe and lokset.exe from DIR (default dist/i686, the 32-bit
#              shipping build); ours replace files of those names in APPFOLDER
#              APPFOLDER must hold every program file the launcher copies
#              (scripts/program-files.py --required); one missing is refused,
#              each missing name said
#   host/      empty: the launcher's configuration copies the program files
#              onto the host itself, and the clean-up removes exactly those
#   data/      what the platform puts in the drive's data folder
#              (U3_APP_DATA_PATH): the files of --data DIR (a new customer's
#              empty database, say); empty without it, since the launcher and the
#              application make the customer's data on the drive
# The version is the CMake project version of build/i686 unless --version says.
# The zip is reproducible as scripts/package.sh's: fixed time stamps
# (SOURCE_DATE_EPOCH, else the last commit's) and modes, sorted entries. It is
# read back before it is kept: every entry present, bytes equal to the
# sources, the manifest parses and names the four actions. Any failure: a
# message, a non-zero exit and no OUT.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
die() { echo "package-u3p.sh: $*" >&2; exit 1; }

programs="$root/dist/i686"
data=""
version=""
while [ $# -gt 0 ]; do
  case "$1" in
    --programs) programs=${2:?--programs needs a folder}; shift 2 ;;
    --data) data=${2:?--data needs a folder}; shift 2 ;;
    --version) version=${2:?--version needs a version}; shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then die "usage: package-u3p.sh [--programs DIR] [--data DIR] [--version V] APPFOLDER [OUT]"; fi
app=$1
[ -d "$app" ] || die "the application folder $app does not exist"
[ -n "$(ls -A "$app")" ] || die "the application folder $app is empty"
# Every file the launcher copies onto the host must be in it: a package without
# one would show the customer a box at every plug-in.
missing=$(python3 "$root/scripts/program-files.py" --check "$app") ||
  die "the application folder $app lacks $(printf '%s\n' "$missing" | wc -l) of the program files the launcher copies onto the host (the application folder is the one that holds Orbana.exe; scripts/program-files.py --required lists them all): $(printf '%s\n' "$missing" | tr '\n' ' ')"
[ -z "$data" ] || [ -d "$data" ] || die "the data folder $data does not exist"
for file in orbwusb.exe lokset.exe; do
  [ -f "$programs/$file" ] || die "$programs/$file is missing; run scripts/build.sh or name the folder with --programs"
done
if [ -z "$version" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/i686/CMakeCache.txt" 2>/dev/null || true)
  [ -n "$version" ] || die "no project version in build/i686; run scripts/build.sh or give --version"
fi
[[ "$version" =~ ^[0-9A-Za-z.+-]+$ ]] || die "the version '$version' is not a plain version"
out=${2:-"$root/dist/orbana-mobile-$version.u3p"}
mkdir -p "$(dirname "$out")"

stage=$(mktemp -d /tmp/orbu3p.XXXXXX)
trap 'rm -rf "$stage"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$stage/manifest" "$stage/device" "$stage/host" "$stage/data"
cp -R "$app/." "$stage/device/"
cp "$programs/orbwusb.exe" "$programs/lokset.exe" "$stage/device/"
[ -z "$data" ] || cp -R "$data/." "$stage/data/"
sed "s/@VERSION@/$version/" "$root/packaging/manifest.u3i" > "$stage/manifest/manifest.u3i"
# Links would be packed as what they point at, or not at all: refuse them.
if [ -n "$(find "$stage" -type l -print -quit)" ]; then
  die "the application or data folder holds symbolic links: $(find "$stage" -type l | sed "s|$stage/||" | head -3 | tr '\n' ' ')"
fi

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
rm -f "$out" "$out.tmp"
python3 - "$stage" "$out" "$epoch" "$version" <<'PY' || { rm -f "$out.tmp"; exit 1; }
import os, sys, time, zipfile
import xml.etree.ElementTree as ET

stage, out, epoch, version = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
stamp = time.gmtime(max(epoch, 315532800))[:6]      # zip times start in 1980
stored = stamp[:5] + (stamp[5] // 2 * 2,)            # and count seconds in twos

def fail(message):
    print(f"package-u3p.sh: {message}", file=sys.stderr)
    sys.exit(1)

# Every folder (with a trailing slash) and file of the stage, by its name in the zip.
entries = {}
for folder, subfolders, files in os.walk(stage):
    relative = os.path.relpath(folder, stage).replace(os.sep, "/")
    if relative != ".":
        entries[relative + "/"] = None
    for name in files:
        path = os.path.join(folder, name)
        entries[(name if relative == "." else f"{relative}/{name}")] = path
for top in ("manifest/", "device/", "host/", "data/"):
    if top not in entries:
        fail(f"the stage lacks {top}")
stray = [name for name in entries if name.split("/")[0] + "/" not in ("manifest/", "device/", "host/", "data/")]
if stray:
    fail(f"entries outside the four folders: {stray[:3]}")

with zipfile.ZipFile(out + ".tmp", "w") as archive:
    for name in sorted(entries):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.create_system = 3
        if entries[name] is None:
            info.external_attr = (0o40755 << 16) | 0x10     # and MS-DOS's directory bit
            archive.writestr(info, b"")
        else:
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            with open(entries[name], "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)

# Read back what was written.
with zipfile.ZipFile(out + ".tmp") as archive:
    bad = archive.testzip()
    if bad is not None:
        fail(f"{bad} does not read back (CRC)")
    names = archive.namelist()
    if names != sorted(entries):
        missing = sorted(set(entries) - set(names))
        extra = sorted(set(names) - set(entries))
        fail(f"the entries read back differ: missing {missing[:3]}, extra {extra[:3]}, or out of order")
    for name in names:
        info = archive.getinfo(name)
        if info.date_time != stored:
            fail(f"{name} has the time {info.date_time}, not {stored}")
        if entries[name] is None:
            continue
        with open(entries[name], "rb") as f:
            if archive.read(name) != f.read():
                fail(f"{name} reads back with other bytes than {entries[name]}")
    try:
        manifest = ET.fromstring(archive.read("manifest/manifest.u3i"))
    except ET.ParseError as error:
        fail(f"manifest/manifest.u3i does not parse: {error}")
    info = manifest.find("appInfo")
    if info is None:
        fail("the manifest has no appInfo")
    for field in ("name", "version", "vendor"):
        if not (info.findtext(field) or "").strip():
            fail(f"the manifest's appInfo has no {field}")
    if info.findtext("version") != version:
        fail(f"the manifest's version is {info.findtext('version')!r}, not {version!r}")
    actions = manifest.find("actions")
    if actions is None:
        fail("the manifest has no actions")
    expected = {
        "hostConfigure": ("%U3_DEVICE_EXEC_PATH%\\orbwusb.exe", "-u3hostconfig"),
        "appStart": ("%U3_HOST_EXEC_PATH%\\Orbana.exe", ""),
        "appStop": ("%U3_HOST_EXEC_PATH%\\orbwusb.exe", "-u3appstop"),
        "hostCleanUp": ("%U3_HOST_EXEC_PATH%\\orbwusb.exe", "-u3hostcleanup"),
    }
    for action, (cmd, args) in expected.items():
        found = actions.findall(action)
        if len(found) != 1:
            fail(f"the manifest names the action {action} {len(found)} times")
        got = (found[0].get("cmd"), (found[0].text or "").strip())
        if got != (cmd, args):
            fail(f"the manifest's {action} is {got}, not {(cmd, args)}")
    # The programs the actions start come with the package.
    for program in ("device/orbwusb.exe", "device/lokset.exe", "device/Orbana.exe"):
        if program not in names:
            fail(f"the package lacks {program}")
os.replace(out + ".tmp", out)
PY
echo "$out"
