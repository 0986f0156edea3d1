#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (skips what is there),
# the FAT drivers included (the tests' portable drives can be FAT32 or exFAT images).
# As root it also sets up 32-bit Wine (wine32 under user-mode emulation: this
# kernel runs no 32-bit code), so that the tests can run the 32-bit programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
          gcc-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xauth googletest cmake make python3 imagemagick time
          dosfstools fusefat exfatprogs exfat-fuse)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests' FAT drives are images mounted with FUSE (exFAT through a loop device), as root.
if [ ! -c /dev/fuse ]; then
  echo "No /dev/fuse here: the tests' portable drives will be plain folders, not FAT."
fi

# 32-bit Wine: about 1.5 GB, and it upgrades some shared 64-bit packages, so
# only where we may (root); the test run says why it skips the 32-bit round otherwise.
if [ "$(id -u)" -eq 0 ]; then
  wine32=(wine32:i386 wine32-preloader:i386 qemu-user-static)
  missing=()
  for p in "${wine32[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing 32-bit Wine: ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  # The emulator's binfmt entry is lost at reboot; the test run renews it too.
  source "$root/scripts/wine-env.sh"
  orb_i686_enable || true
else
  echo "Not root: 32-bit Wine (wine32:i386, wine32-preloader:i386, qemu-user-static) not installed;" \
       "the tests will skip the runs of the 32-bit programs."
fi
