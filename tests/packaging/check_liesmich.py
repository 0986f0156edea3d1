#!/usr/bin/env python3
"""LIESMICH.txt names every switch, file and exit code the programs and scripts know of.

The names come from where the programs spell them (the launcher's and lokset's
names headers, lokset's exit codes, the starter's exit codes, the kept names),
plus a table of the files the package and the scripts bring. Each must stand in
packaging/LIESMICH.txt; each exit code in the section of its program, at the
start of a line or after "Rückgabewert". The text must also come through the
package's conversion to code page 1252 unchanged.

    check_liesmich.py ROOT
"""
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "."
text = open(f"{root}/packaging/LIESMICH.txt", encoding="utf-8").read()
names = open(f"{root}/launcher/OrbwusbNames.h", encoding="utf-8").read()
lokset_names = open(f"{root}/banksetup/LoksetNames.h", encoding="utf-8").read()
lokset_app = open(f"{root}/banksetup/LoksetApp.h", encoding="utf-8").read()
failures = []


def constant(source, name):
    found = re.search(r'(?:constexpr|const)\s+char\s+%s\[\]\s*=\s*"([^"]*)"' % name, source)
    if not found:
        failures.append(f"no constant {name} in the sources")
        return ""
    return found.group(1)


def expect(what, word):
    if word not in text:
        failures.append(f"LIESMICH.txt does not name {what} {word!r}")


# Switches: every one the launcher tests for, the support forms, lokset's and the starter's.
for name, value in re.findall(r'constexpr\s+char\s+(kSwitch\w+)\[\]\s*=\s*"([^"]*)"', names):
    expect("the switch", value)
support = constant(names, "kSwitchSupport")
for form in ("kSupportReport", "kSupportRestore", "kSupportMerge", "kSupportHbciRestore"):
    expect("the support form", f"{support}:{constant(names, form)}")
expect("lokset's switch", constant(lokset_names, "kTmpDirSwitch"))
expect("the starter's switch", constant(names, "kStarterSwitchMIdentity"))

# Files: the programs, what the package brings, what the launcher keeps on the drive.
for name in ("kStarterFileName", "kLauncherFileName", "kApplicationFileName", "kSnapshotFileName",
             "kPreviousSnapshotFileName", "kToldFileName"):
    expect("the file", constant(names, name))
for kind in ("kKeptSessionNames", "kKeptLeftoverNames", "kKeptDamagedNames"):
    listed = re.search(r"%s\[\]\s*=\s*\{(.*?)\};" % kind, names, re.S)
    kept = re.findall(r'"([^"]+)"', listed.group(1)) if listed else []
    if len(kept) != 9:
        failures.append(f"{kind} has {len(kept)} names")
        continue
    # The first two in full, the last by its ending ("reg.ne2 ... ne9").
    expect("the kept file", kept[0])
    expect("the kept file", kept[1])
    expect("the last kept file", kept[-1].split(".")[1])
FILES = [
    # file               what it is
    ("lokset.exe", "the bank-code setup"),
    ("SHA256SUMS", "the package's checksums"),
    ("PROGRAMMDATEIEN.txt", "the program files the application folder must hold"),
    ("manifest.u3i", "the U3 manifest"),
    ("orb.log", "the incident log"),
    ("hbkept1", "kernel data kept beside the drive's"),
    ("hbkerne-", "the kernel data's previous generation"),
    ("hbkernel", "the HBCI kernel folder"),
    ("CatClient", "the catalogue client's folder"),
    ("Dokumente", "the default documents"),
    ("kalde1.mdb", "the customer's database"),
    ("kaldeblz.mdb", "the bank-code database"),
    ("kaldesys.mdb", "the system database"),
    ("package-u3p.sh", "the U3 package builder"),
    ("package-stick.sh", "the plain stick's folder builder"),
    ("ORBWMV_APPDB", "a data source"),
    ("ORBWMV_BLZDB", "a data source"),
    ("ORBWMV_SYSDB", "a data source"),
    ("HKEY_CURRENT_USER\\Software\\Orbana_MV_Launcher", "the launcher's state on the PC"),
    ("U3_APP_DATA_PATH", "a U3 variable"),
    ("U3_DEVICE_EXEC_PATH", "a U3 variable"),
    ("U3_HOST_EXEC_PATH", "a U3 variable"),
    ("U3_DEVICE_DOCUMENT_PATH", "a U3 variable"),
]
for word, what in FILES:
    expect(what, word)


# Exit codes, each in its program's section.
def section(title):
    start = text.find(title)
    if start < 0:
        failures.append(f"LIESMICH.txt has no section {title!r}")
        return ""
    end = re.search(r"\n\S", text[start + len(title):])
    return text[start:start + len(title) + (end.start() if end else len(text))]


starter = section("Rückgabewerte von orbstart.exe")
for name, value in re.findall(r"constexpr\s+int\s+(kStarterExit\w+)\s*=\s*(\d+);", names):
    if not re.search(r"^\s+%s\s" % value, starter, re.M):
        failures.append(f"the starter's exit code {value} ({name}) is not in its section")
lokset = section("Aufrufe von lokset.exe")
for name, value in re.findall(r"(kExit\w+)\s*=\s*(\d+)", lokset_app):
    if not re.search(r"^\s+%s\s" % value, lokset[lokset.find("Rückgabewerte"):], re.M):
        failures.append(f"lokset's exit code {value} ({name}) is not in its section")

# The package converts the text to code page 1252 with CRLF: nothing may be lost.
try:
    text.encode("cp1252")
except UnicodeEncodeError as error:
    failures.append(f"LIESMICH.txt holds a character code page 1252 has not: {error}")
if "\r" in text or "\t" in text:
    failures.append("LIESMICH.txt is kept with LF line ends and no tabs (the package makes CRLF)")

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print("LIESMICH.txt names every switch, file and exit code")
