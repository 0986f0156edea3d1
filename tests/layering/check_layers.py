#!/usr/bin/env python3
"""Checks that every source folder includes only what its DEPS file allows.

Each product folder holds a DEPS file: one rule a line, "+folder" or "+folder/File.h"
(relative to the project root), "#" starts a comment. A rule "-folder/File.h" takes one
header back out of what a "+" rule allows (the message box below the launcher). A folder
may always include its own headers. Includes of system and library headers (<...>) are
not checked. Exit status 1 and one line per offending include when a rule is broken.

    check_layers.py [ROOT]
"""
import os
import re
import sys

FOLDERS = ["classlib", "shared", "ZelUtilities", "registry", "odbc", "launcher", "launcher/progress", "banksetup", "starter", "version"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".c", ".rc")


def read_rules(root, folder):
    path = os.path.join(root, folder, "DEPS")
    if not os.path.isfile(path):
        return None
    rules, denied = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line[0] not in "+-":
                raise SystemExit(f"{folder}/DEPS:{number}: a rule begins with '+' or '-': {line}")
            (rules if line[0] == "+" else denied).append(line[1:].rstrip("/"))
    return rules, denied


def owner(include):
    """The folder an include names, the longest known folder first."""
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if include.startswith(folder + "/"):
            return folder
    return None


def sources(root, folder):
    """The source files of a folder and of its sub-folders that are not product
    folders of their own (classlib/entry belongs to classlib), by name relative
    to the folder."""
    directory = os.path.join(root, folder)
    for current, subfolders, files in os.walk(directory):
        relative = os.path.relpath(current, root).replace(os.sep, "/")
        subfolders[:] = sorted(d for d in subfolders if f"{relative}/{d}" not in FOLDERS)
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(current, name), directory).replace(os.sep, "/"), os.path.join(current, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    failures = []
    for folder in FOLDERS:
        read = read_rules(root, folder)
        if read is None:
            failures.append(f"{folder}: no DEPS file")
            continue
        rules, denied = read
        for name, path in sources(root, folder):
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
                    elif any(include == r or include.startswith(r + "/") for r in denied):
                        failures.append(f"{folder}/{name}:{number}: includes \"{include}\"; {folder}/DEPS forbids it")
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
