#!/usr/bin/env python3
"""Sets IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP in a PE file's COFF header, so that
Windows copies the program into its swap file before running it from a
removable drive (the linker here has no switch for it). The PE checksum is
left as the linker wrote it (zero: Windows checks it only for drivers).

    pe-run-from-swap.py PROGRAM.exe
"""
import struct
import sys

REMOVABLE_RUN_FROM_SWAP = 0x0400

path = sys.argv[1]
with open(path, "r+b") as f:
    data = f.read(4096)
    if data[:2] != b"MZ":
        sys.exit(f"{path}: not an MZ executable")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: no PE header")
    at = pe + 4 + 18          # Characteristics, after Machine .. SizeOfOptionalHeader
    flags = struct.unpack_from("<H", data, at)[0]
    f.seek(at)
    f.write(struct.pack("<H", flags | REMOVABLE_RUN_FROM_SWAP))
