#!/usr/bin/env python3
"""Checks that every test of a build carries the labels the passes of
scripts/test.sh select by:  check_labels.py BUILD_DIR
Each test is exactly one of "inprocess", "programs" and "script"; "exfat" and
"window" go with "programs"; every test that runs under Wine (through
tests/in-worker.sh) asks for a worker. A test that starts the programs while
labelled otherwise fails itself (tests/common/ProgramsUnderTest.cpp)."""
import json
import subprocess
import sys

KINDS = {"inprocess", "programs", "script"}
WITH_PROGRAMS = {"exfat", "window"}


def main():
    listing = subprocess.run(["ctest", "--test-dir", sys.argv[1], "-N", "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout)["tests"]
    faults = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = set(properties.get("LABELS", []))
        name = test["name"]
        kinds = labels & KINDS
        if len(kinds) != 1:
            faults.append(f"{name}: labels {sorted(labels)} name no kind or more than one of {sorted(KINDS)}")
        if labels & WITH_PROGRAMS and "programs" not in labels:
            faults.append(f"{name}: {sorted(labels & WITH_PROGRAMS)} without \"programs\"")
        command = " ".join(test.get("command", []))
        if "in-worker.sh" in command and "RESOURCE_GROUPS" not in properties:
            faults.append(f"{name}: runs under Wine but asks for no worker (RESOURCE_GROUPS)")
        if "script" not in labels and "in-worker.sh" not in command:
            faults.append(f"{name}: runs outside the workers of tests/run-tests.sh")
    for fault in faults:
        print(fault)
    print(f"{len(tests)} tests, {len(faults)} without the labels they need")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
