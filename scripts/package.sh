#!/usr/bin/env bash
# The shipping package: dist/orbana-mobile-<version>.zip with the 32-bit
# programs from dist/i686 (the launcher, the bank-code setup and the plain
# stick's starter), their SHA256SUMS, and what a packager needs on a Windows PC
# with the zip alone: LIESMICH.txt (how to make each kind of drive), the list of
# program files the application folder must hold (PROGRAMMDATEIEN.txt, from
# the launcher's own list) and the U3 manifest with the version, byte-equal to
# the one scripts/package-u3p.sh packs. The zip is reproducible: fixed time
# stamps and modes, sorted names.
#   scripts/package.sh        (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist="$root/dist"
for file in orbwusb.exe lokset.exe orbstart.exe; do
  [ -f "$dist/i686/$file" ] || { echo "package.sh: $dist/i686/$file is missing; run scripts/build.sh" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/i686/CMakeCache.txt" 2>/dev/null)
[ -n "$version" ] || { echo "package.sh: no project version in build/i686; run scripts/build.sh" >&2; exit 1; }
name="orbana-mobile-$version"
zip="$dist/$name.zip"

stage=$(mktemp -d /tmp/orbpackage.XXXXXX)
trap 'rm -rf "$stage"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$stage/$name"
cp "$dist/i686/orbwusb.exe" "$dist/i686/lokset.exe" "$dist/i686/orbstart.exe" "$stage/$name/"
(cd "$stage/$name" && sha256sum lokset.exe orbstart.exe orbwusb.exe > SHA256SUMS)
# The texts are kept with Windows line ends and in code page 1252, as a German
# Windows editor shows them (and as "for /f" reads the list).
sed "s/@VERSION@/$version/" "$root/packaging/LIESMICH.txt" | sed 's/$/\r/' | iconv -f UTF-8 -t CP1252 \
  > "$stage/$name/LIESMICH.txt"
python3 "$root/scripts/program-files.py" --text | sed 's/$/\r/' | iconv -f UTF-8 -t CP1252 \
  > "$stage/$name/PROGRAMMDATEIEN.txt"
sed "s/@VERSION@/$version/" "$root/packaging/manifest.u3i" > "$stage/$name/manifest.u3i"

# Every entry with the same time (the last commit's, or SOURCE_DATE_EPOCH) and
# mode, in sorted order, so that the same programs give the same bytes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
rm -f "$zip"
python3 - "$stage" "$name" "$zip" "$epoch" <<'PY'
import os, sys, time, zipfile
stage, name, out, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]      # zip times start in 1980
with zipfile.ZipFile(out + ".tmp", "w") as archive:
    for entry in sorted(os.listdir(os.path.join(stage, name))):
        info = zipfile.ZipInfo(f"{name}/{entry}", date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        with open(os.path.join(stage, name, entry), "rb") as f:
            archive.writestr(info, f.read(), compresslevel=9)
os.replace(out + ".tmp", out)
PY
echo "$zip"
