#!/usr/bin/env python3
"""The program files the launcher copies onto a host, as the launcher itself
names them (kProgramFiles in launcher/OrbwusbNames.h, the one spelling of the
list), one name a line, in the launcher's order.

    program-files.py [--required] [--check FOLDER] [--text]

--required   leaves out orbwusb.exe, which the packages bring themselves: the
             names the application's folder must hold.
--check F    prints nothing when folder F holds every required file; otherwise
             the missing names, one a line, and exits 1.
--text       the required names as PROGRAMMDATEIEN.txt of the release zip:
             names only, so that "for /f" reads every line as one (LF line
             ends; the packaging converts them; LIESMICH.txt says what it is).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = "orbwusb.exe"


def program_files():
    with open(os.path.join(ROOT, "launcher", "OrbwusbNames.h"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"kProgramFiles\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not block:
        sys.exit("program-files.py: no kProgramFiles table in launcher/OrbwusbNames.h")
    names = re.findall(r'"([^"]+)"', re.sub(r"//[^\n]*", "", block.group(1)))
    if len(names) != 71 or LAUNCHER not in names:
        sys.exit(f"program-files.py: the table has {len(names)} names, not 71 with {LAUNCHER}")
    return names


def main(argv):
    names = program_files()
    if "--required" in argv or "--check" in argv or "--text" in argv:
        names = [name for name in names if name != LAUNCHER]
    if "--check" in argv:
        folder = argv[argv.index("--check") + 1]
        # Windows finds a name in any case; so does this check.
        present = {entry.lower() for entry in os.listdir(folder) if os.path.isfile(os.path.join(folder, entry))}
        missing = [name for name in names if name.lower() not in present]
        for name in missing:
            print(name)
        return 1 if missing else 0
    for name in names:
        print(name)
    return 0


sys.exit(main(sys.argv[1:]))
