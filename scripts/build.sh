#!/usr/bin/env bash
# Builds both architectures and leaves the programs in dist/<arch>/.
#   x86_64: run and tested here under Wine (with the tests);
#   i686:   the shipping build, compiled and linked only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
for arch in x86_64 i686; do
  tests=ON
  [ "$arch" = i686 ] && tests=OFF
  cmake -S "$root" -B "$root/build/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DORB_BUILD_TESTS=$tests >/dev/null
  cmake --build "$root/build/$arch" -j"$jobs"
  cmake --install "$root/build/$arch" --prefix "$root/dist/$arch" >/dev/null
done
ls -l "$root"/dist/*/
