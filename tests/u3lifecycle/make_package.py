#!/usr/bin/env python3
"""The U3 package the lifecycle cases install, built as a vendor would build it.

Makes the stand-in application (the 71 program files of the launcher's table,
each holding "program file <name>", with the default kernel data, the catalogue
client, the documents and the read-only databases) and a new customer's data
folder in the run's work folder (ORB_TEST_WORK_UNIX, set by tests/run-tests.sh),
packs them with scripts/package-u3p.sh together with the programs under test
(ORB_PROGRAMS_DIR when set, else this build's), builds it a second time from
files with other times to see the same bytes, sees a broken application folder
refused, and unpacks the package into <work>/u3lifecycle/unpacked as the
platform's installer does. Exits non-zero with the reason on any failure.
"""
import argparse, os, re, shutil, subprocess, sys, time, zipfile


def fail(message):
    print(f"make_package.py: {message}", file=sys.stderr)
    sys.exit(1)


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content.encode())


def program_files(source):
    """The launcher's list, as the package builder reads it."""
    listed = subprocess.run([sys.executable, os.path.join(source, "scripts", "program-files.py")],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        fail(f"scripts/program-files.py failed: {listed.stderr.strip()}")
    names = listed.stdout.split()
    if len(names) != 71:
        fail(f"the program-file list has {len(names)} names, not 71")
    return names


def runtime(program):
    """The prefix's msvcrt.dll of the program's bitness."""
    with open(program, "rb") as f:
        image = f.read(4096)
    header = int.from_bytes(image[0x3C:0x40], "little")
    if image[:2] != b"MZ" or image[header:header + 4] != b"PE\0\0":
        fail(f"{program} is not a Windows program")
    machine = int.from_bytes(image[header + 4:header + 6], "little")
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        fail("WINEPREFIX is not set: run through tests/run-tests.sh")
    folder = {0x8664: "system32", 0x14C: "syswow64"}.get(machine)
    if folder is None:
        fail(f"{program} is for machine {machine:#x}")
    path = os.path.join(prefix, "drive_c", "windows", folder, "msvcrt.dll")
    if not os.path.isfile(path):
        fail(f"no {path} in the prefix")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--orbwusb", required=True)
    parser.add_argument("--lokset", required=True)
    parser.add_argument("--orbstart", required=True)
    args = parser.parse_args()
    work = os.environ.get("ORB_TEST_WORK_UNIX")
    if not work:
        fail("ORB_TEST_WORK_UNIX is not set: run through tests/run-tests.sh")
    base = os.path.join(work, "u3lifecycle")
    shutil.rmtree(base, ignore_errors=True)

    programs = os.path.join(base, "programs")
    os.makedirs(programs)
    elsewhere = os.environ.get("ORB_PROGRAMS_DIR")
    for name, built in (("orbwusb.exe", args.orbwusb), ("lokset.exe", args.lokset), ("orbstart.exe", args.orbstart)):
        shutil.copyfile(os.path.join(elsewhere, name) if elsewhere else built, os.path.join(programs, name))

    app = os.path.join(base, "app")
    for name in program_files(args.source):
        if name not in ("orbwusb.exe", "msvcrt.dll"):      # the package brings the real orbwusb.exe
            write(os.path.join(app, name), f"program file {name}")
    # The application ships the C run-time its programs (and ours) load from
    # their folder: a text in its place would stop every program there.
    shutil.copyfile(runtime(os.path.join(programs, "orbwusb.exe")), os.path.join(app, "msvcrt.dll"))
    for relative, content in (
            ("hbkernel/bpd/default.bpd", "default bpd"), ("hbkernel/upd/default.upd", "default upd"),
            ("hbkernel/bpk/default.bpk", "default bpk"), ("hbkernel/ptsec/default.sec", "default ptsec"),
            ("hbkernel/kernel.ini", "kernel ini"), ("CatClient/catclient.ini", "cat client"),
            ("CatClient/cache/entry.dat", "cat cache"), ("Dokumente/Willkommen.txt", "willkommen"),
            ("Dokumente/Vorlagen/Brief.txt", "brief"), ("database/kaldeblz.mdb", "blz database"),
            ("database/kaldesys.mdb", "sys database")):
        write(os.path.join(app, relative), content)
    data = os.path.join(base, "data")
    for relative, content in (
            ("database/kalde1.mdb", "customer database"), ("hbkernel/bpd/customer.bpd", "customer bpd"),
            ("hbkernel/upd/customer.upd", "customer upd"), ("hbkernel/bpk/customer.bpk", "customer bpk"),
            ("hbkernel/ptsec/customer.sec", "customer ptsec")):
        write(os.path.join(data, relative), content)

    script = os.path.join(args.source, "scripts", "package-u3p.sh")
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")

    def package(app_folder, out):
        return subprocess.run([script, "--programs", programs, "--data", data, "--version", args.version,
                               app_folder, out], env=env, capture_output=True, text=True)

    out = os.path.join(base, "orbana.u3p")
    first = package(app, out)
    if first.returncode != 0 or not os.path.isfile(out):
        fail(f"package-u3p.sh failed ({first.returncode}): {first.stderr.strip()}")
    # The same sources with other file times give the same bytes.
    later = time.time() + 3600
    for folder, _, files in os.walk(app):
        for name in files:
            os.utime(os.path.join(folder, name), (later, later))
    again = os.path.join(base, "again.u3p")
    second = package(app, again)
    if second.returncode != 0:
        fail(f"the second build failed: {second.stderr.strip()}")
    with open(out, "rb") as a, open(again, "rb") as b:
        if a.read() != b.read():
            fail("two builds of the same sources differ")
    os.remove(again)
    # An application folder that lacks a file the launcher copies is refused,
    # each missing file named, and leaves no package.
    for missing in (["Orbana.exe"], ["orbcore.dll", "ZAHLUNG.WVD", "msvcrt.dll"]):
        broken = os.path.join(base, "broken")
        shutil.copytree(app, broken)
        for name in missing:
            os.remove(os.path.join(broken, name))
        refused = package(broken, os.path.join(base, "broken.u3p"))
        said = refused.stderr
        if refused.returncode == 0 or os.path.exists(os.path.join(base, "broken.u3p")) \
                or any(name not in said for name in missing) or "holds Orbana.exe" not in said \
                or f"lacks {len(missing)} of the program files" not in said:
            fail(f"a package without {missing} was not refused as it should: {refused.returncode} {said.strip()}")
        shutil.rmtree(broken)

    # A plain stick's folder from the same application folder: the application
    # with our three programs; an incomplete one refused in the same words.
    stick_script = os.path.join(args.source, "scripts", "package-stick.sh")
    stick = os.path.join(base, "stick")
    made = subprocess.run([stick_script, "--programs", programs, app, stick], capture_output=True, text=True)
    if made.returncode != 0:
        fail(f"package-stick.sh failed ({made.returncode}): {made.stderr.strip()}")
    for name in ("orbwusb.exe", "lokset.exe", "orbstart.exe", "Orbana.exe", "msvcrt.dll",
                 os.path.join("hbkernel", "kernel.ini"), os.path.join("database", "kaldesys.mdb")):
        if not os.path.isfile(os.path.join(stick, name)):
            fail(f"the stick's folder lacks {name}")
    with open(os.path.join(stick, "orbstart.exe"), "rb") as a, open(os.path.join(programs, "orbstart.exe"), "rb") as b:
        if a.read() != b.read():
            fail("the stick's orbstart.exe is not the program under test")
    broken = os.path.join(base, "broken")
    shutil.copytree(app, broken)
    os.remove(os.path.join(broken, "BANKEN.INF"))
    refused = subprocess.run([stick_script, "--programs", programs, broken, os.path.join(base, "stick2")],
                             capture_output=True, text=True)
    if refused.returncode == 0 or os.path.exists(os.path.join(base, "stick2")) \
            or "BANKEN.INF" not in refused.stderr or "holds Orbana.exe" not in refused.stderr:
        fail(f"an incomplete stick folder was not refused: {refused.returncode} {refused.stderr.strip()}")
    shutil.rmtree(broken)
    shutil.rmtree(stick)

    with zipfile.ZipFile(out) as archive:
        names = archive.namelist()
        for top in ("manifest/", "device/", "host/", "data/"):
            if top not in names:
                fail(f"the package lacks the folder {top}")
        archive.extractall(os.path.join(base, "unpacked"))
    print(f"{out}: {len(names)} entries, unpacked into {base}/unpacked")


main()
