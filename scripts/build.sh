#!/usr/bin/env bash
# Builds both architectures and leaves the programs in dist/<arch>/.
#   x86_64: the programs and the tests;
#   i686:   the shipping build, with the 32-bit test helpers its test runs need.
# The builds are reproducible: SOURCE_DATE_EPOCH is the last commit's time, and
# nothing of the build folder or the time of day goes into the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
for arch in x86_64 i686; do
  cmake -S "$root" -B "$root/build/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DORB_BUILD_TESTS=ON >/dev/null
  cmake --build "$root/build/$arch" -j"$jobs"
  cmake --install "$root/build/$arch" --prefix "$root/dist/$arch" >/dev/null
done
ls -l "$root"/dist/*/
