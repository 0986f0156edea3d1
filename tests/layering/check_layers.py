#!/usr/bin/env python3
"""Checks that every source folder includes only what its DEPS file allows.

Each product folder holds a DEPS file: one rule a line, "+folder" or "+folder/File.h"
(relative to the project root), "#" starts a comment. A folder may always include its own
headers. Includes of system and library headers (<...>) are not checked. Exit status 1 and
one line per offending include when a rule is broken.

    check_layers.py [ROOT]
"""
import os
import re
import sys

FOLDERS = ["classlib", "shared", "ZelUtilities", "registry", "odbc", "launcher", "launcher/progress", "banksetup", "version"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".c", ".rc")


def read_rules(root, folder):
    path = os.path.join(root, folder, "DEPS")
    if not os.path.isfile(path):
        return None
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if not line.startswith("+"):
                raise SystemExit(f"{folder}/DEPS:{number}: a rule begins with '+': {line}")
            rules.append(line[1:].rstrip("/"))
    return rules


def owner(include):
    """The folder an include names, the longest known folder first."""
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if include.startswith(folder + "/"):
            return folder
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    failures = []
    for folder in FOLDERS:
        rules = read_rules(root, folder)
        if rules is None:
            failures.append(f"{folder}: no DEPS file")
            continue
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            path = os.path.join(directory, name)
            if not os.path.isfile(path) or not name.endswith(SOURCE_ENDINGS):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    include = match.group(1)
                    if "/" not in include:
                        continue   # a file beside this one
                    target = owner(include)
                    if target is None:
                        failures.append(f"{folder}/{name}:{number}: includes \"{include}\", outside every product folder")
                    elif target != folder and not any(include == r or include.startswith(r + "/") for r in rules):
                        failures.append(f"{folder}/{name}:{number}: includes \"{include}\"; {folder}/DEPS does not allow {target}")
    for line in failures:
        print(line)
    if failures:
        return 1
    print(f"layers: {len(FOLDERS)} folders follow their DEPS rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
