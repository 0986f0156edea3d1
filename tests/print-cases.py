#!/usr/bin/env python3
"""Lists every case of the test programs that ran in one process (their
GoogleTest reports in FOLDER, written through tests/in-worker.sh), one line
each with its result, as ctest lists the tests of their own:
    print-cases.py FOLDER
Exits non-zero when a report cannot be read."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    folder = Path(sys.argv[1])
    reports = sorted(folder.glob("*.xml")) if folder.is_dir() else []
    if not reports:
        return 0
    status = 0
    print("\nCases of the test programs that ran in one process each:")
    for report in reports:
        try:
            root = ET.parse(report).getroot()
        except (ET.ParseError, OSError) as error:
            print(f"{report.stem}: the report cannot be read ({error})")
            status = 1
            continue
        cases = root.iter("testcase")
        lines, failed = [], 0
        for case in cases:
            name = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None:
                result = "Failed"
                failed += 1
            elif case.find("skipped") is not None or case.get("result") == "skipped":
                result = "Skipped"
            elif case.get("status") == "notrun":
                result = "Not run"
            else:
                result = "Passed"
            lines.append(f"    {name} {'.' * max(3, 76 - len(name))} {result} {float(case.get('time', 0)):.2f} sec")
        print(f"  {report.stem}: {len(lines)} cases, {failed} failed")
        print("\n".join(lines))
    return status


if __name__ == "__main__":
    sys.exit(main())
