#!/usr/bin/env bash
# Builds the 32-bit programs a second time, from a copy of the sources in
# another folder into another build folder, and compares them byte for byte
# with those of BUILD_DIR (default build/i686):
#   scripts/check-reproducible.sh [BUILD_DIR]
# Exit status 0 when both programs are identical.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/i686}" && pwd)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH

work=$(mktemp -d /tmp/orbrepro.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The working tree as it is (tracked and new files, nothing ignored).
mkdir "$work/sources"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
   tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/sources"

toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
toolchain=$work/sources/${toolchain#"$root"/}
cmake -S "$work/sources" -B "$work/elsewhere" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DORB_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/elsewhere" -j"$(nproc 2>/dev/null || echo 2)" --target orbwusb lokset orbstart >/dev/null
cmake --build "$build" --target orbwusb lokset orbstart >/dev/null

status=0
for program in orbwusb.exe lokset.exe orbstart.exe; do
  if cmp -s "$build/$program" "$work/elsewhere/$program"; then
    echo "reproducible: $program ($(sha256sum < "$build/$program" | cut -c1-16)) is the same from $work"
  else
    echo "NOT reproducible: $program differs between $build and a build in $work:" >&2
    cmp -l "$build/$program" "$work/elsewhere/$program" | head -n 5 >&2 || true
    status=1
  fi
done
exit $status
