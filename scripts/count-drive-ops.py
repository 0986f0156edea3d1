#!/usr/bin/env python3
"""Counts the drive operations in strace output, for scripts/bench-stick.sh.

    count-drive-ops.py DRIVE LISTING TRACE... [--ops FILE --label TEXT]

DRIVE is the folder mapped as the drive; LISTING lists the paths below it that
existed before the action (one a line, as `find DRIVE` prints them); each TRACE
is a file of `strace -ttt -y -s 0 -o F -ff` (the Wine server's and the program's
processes). Under Wine the server creates, renames and deletes the files and
makes and removes the folders, the program writes and flushes them; both are
read the same way. Only successful calls on paths below DRIVE count. Prints one
line of JSON: flushes, creates (every open with O_CREAT, of which new_names
made a name that did not exist), renames, deletes, mkdirs, rmdirs, links and
bytes written. With --ops, every counted call is appended to FILE, after a line
with the label.
"""
import ast
import json
import os
import re
import sys

LINE = re.compile(r"^(?P<time>\d+\.\d+) (?P<name>\w+)\((?P<args>.*)\)\s+=\s+(?P<ret>-?\d+|0x[0-9a-f]+|\?)(?P<rest>.*)$")
FD_PATH = re.compile(r"^(?:-?\d+|AT_FDCWD)<(?P<path>.*)>$")
RET_PATH = re.compile(r"^<(?P<path>.*?)>")


def split_args(text):
    """The top-level arguments of one call, quoted strings and brackets kept whole."""
    args, depth, current, quoted, escaped = [], 0, [], False, False
    for c in text:
        if quoted:
            current.append(c)
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                quoted = False
            continue
        if c == '"':
            quoted = True
        elif c in "[{(<":
            depth += 1
        elif c in "]})>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(current).strip())
            current = []
            continue
        current.append(c)
    if current:
        args.append("".join(current).strip())
    return args


def string_arg(token):
    token = token.rstrip(".")  # "abc"... when cut short
    try:
        return ast.literal_eval("b" + token).decode("utf-8", "surrogateescape")
    except (ValueError, SyntaxError):
        return token.strip('"')


ESCAPE = re.compile(r"\\([0-7]{3}|x[0-9a-fA-F]{2}|.)")
SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "v": "\v", "f": "\f"}


def unescape(path):
    """A path as strace -y shows it (bytes outside ASCII as \\ooo) back to its text."""
    def byte(match):
        code = match.group(1)
        if len(code) == 3 and code[0] in "01234567":
            return chr(int(code, 8))
        if code[0] == "x" and len(code) == 3:
            return chr(int(code[1:], 16))
        return SIMPLE.get(code, code)
    raw = ESCAPE.sub(byte, path)
    return raw.encode("latin-1", "surrogateescape").decode("utf-8", "surrogateescape")


def fd_path(token):
    match = FD_PATH.match(token)
    if not match:
        return None
    path = unescape(match.group("path"))
    return path[: -len(" (deleted)")] if path.endswith(" (deleted)") else path


class Counter:
    def __init__(self, drive, existing):
        self.drive = os.path.realpath(drive)
        self.existing = existing
        self.counts = dict(flushes=0, creates=0, new_names=0, renames=0, deletes=0, mkdirs=0, rmdirs=0,
                           links=0, bytes=0)
        self.ops = []

    def on_drive(self, path):
        return path is not None and (path == self.drive or path.startswith(self.drive + "/"))

    def resolve(self, path, base):
        if not os.path.isabs(path):
            if base is None:
                return None
            path = os.path.join(base, path)
        # The prefix reaches the drive through its dosdevices link.
        return os.path.realpath(path)

    def note(self, kind, path, extra=""):
        self.ops.append(f"{kind:8} {os.path.relpath(path, self.drive)}{extra}")

    def call(self, name, args, ret, rest, cwd):
        if ret == "?" or ret.startswith("-"):
            return
        value = int(ret, 0)
        if name in ("fsync", "fdatasync", "sync_file_range", "syncfs"):
            path = fd_path(args[0])
            if self.on_drive(path):
                self.counts["flushes"] += 1
                self.note(name, path)
        elif name == "sync":
            self.counts["flushes"] += 1
            self.ops.append("sync     (everything)")
        elif name in ("write", "pwrite64", "writev", "pwritev", "pwritev2"):
            path = fd_path(args[0])
            if self.on_drive(path):
                self.counts["bytes"] += value
        elif name in ("copy_file_range", "sendfile"):
            path = fd_path(args[2] if name == "copy_file_range" else args[0])
            if self.on_drive(path):
                self.counts["bytes"] += value
        elif name in ("open", "openat", "openat2", "creat"):
            if name == "creat":
                flags, where, base = "O_CREAT", args[0], cwd
            elif name == "open":
                flags, where, base = args[1], args[0], cwd
            else:
                flags, where, base = args[2], args[1], fd_path(args[0]) or cwd
            if "O_CREAT" not in flags:
                return
            match = RET_PATH.match(rest.strip())
            path = unescape(match.group("path")) if match else self.resolve(string_arg(where), base)
            if self.on_drive(path):
                self.counts["creates"] += 1
                new = path not in self.existing
                self.counts["new_names"] += new
                self.existing.add(path)
                self.note("create", path, "" if new else " (existing name)")
        elif name in ("rename", "renameat", "renameat2"):
            if name == "rename":
                old, new = self.resolve(string_arg(args[0]), cwd), self.resolve(string_arg(args[1]), cwd)
            else:
                old = self.resolve(string_arg(args[1]), fd_path(args[0]) or cwd)
                new = self.resolve(string_arg(args[3]), fd_path(args[2]) or cwd)
            if self.on_drive(old) or self.on_drive(new):
                self.counts["renames"] += 1
                self.existing.discard(old)
                self.existing.add(new)
                self.note("rename", old if self.on_drive(old) else new,
                          " -> " + (os.path.relpath(new, self.drive) if self.on_drive(new) else new))
        elif name in ("unlink", "unlinkat", "rmdir"):
            if name == "unlinkat":
                path = self.resolve(string_arg(args[1]), fd_path(args[0]) or cwd)
                kind = "rmdirs" if "AT_REMOVEDIR" in args[2] else "deletes"
            else:
                path = self.resolve(string_arg(args[0]), cwd)
                kind = "rmdirs" if name == "rmdir" else "deletes"
            if self.on_drive(path):
                self.counts[kind] += 1
                self.existing.discard(path)
                self.note("rmdir" if kind == "rmdirs" else "delete", path)
        elif name in ("mkdir", "mkdirat"):
            path = (self.resolve(string_arg(args[0]), cwd) if name == "mkdir"
                    else self.resolve(string_arg(args[1]), fd_path(args[0]) or cwd))
            if self.on_drive(path):
                self.counts["mkdirs"] += 1
                self.existing.add(path)
                self.note("mkdir", path)
        elif name in ("link", "linkat", "symlink", "symlinkat"):
            target = args[-1] if name in ("link", "symlink") else None
            if name == "linkat":
                path = self.resolve(string_arg(args[3]), fd_path(args[2]) or cwd)
            elif name == "symlinkat":
                path = self.resolve(string_arg(args[2]), fd_path(args[1]) or cwd)
            else:
                path = self.resolve(string_arg(target), cwd)
            if self.on_drive(path):
                self.counts["links"] += 1
                self.existing.add(path)
                self.note("link", path)


def main(argv):
    ops_file, label = None, ""
    if "--ops" in argv:
        i = argv.index("--ops")
        ops_file = argv[i + 1]
        del argv[i:i + 2]
    if "--label" in argv:
        i = argv.index("--label")
        label = argv[i + 1]
        del argv[i:i + 2]
    drive, listing, traces = argv[1], argv[2], argv[3:]
    with open(listing, encoding="utf-8", errors="surrogateescape") as f:
        existing = {os.path.realpath(line.rstrip("\n")) for line in f if line.strip()}
    counter = Counter(drive, existing)
    calls = []
    for trace in traces:
        # A trace's first line may say where the process stood; relative names
        # are taken from there (Wine passes absolute ones).
        cwd = None
        cwd_file = trace.rsplit(".", 1)[0] + ".cwd"
        if os.path.exists(cwd_file):
            cwd = open(cwd_file).read().strip() or None
        with open(trace, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                match = LINE.match(line.rstrip("\n"))
                if match:
                    calls.append((float(match.group("time")), match, cwd))
    # The server's and the program's calls in the order they happened.
    calls.sort(key=lambda c: c[0])
    for _, match, cwd in calls:
        counter.call(match.group("name"), split_args(match.group("args")), match.group("ret"),
                     match.group("rest"), cwd)
    if ops_file:
        with open(ops_file, "a", encoding="utf-8", errors="surrogateescape") as f:
            f.write(f"== {label}\n")
            for op in counter.ops:
                f.write(f"   {op}\n")
    print(json.dumps(counter.counts))


if __name__ == "__main__":
    main(sys.argv)
