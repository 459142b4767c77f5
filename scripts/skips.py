#!/usr/bin/env python3
"""Lists every test and Qt Test row that was skipped in the given CTest runs.

CTest counts a skipped test (exit 77) and a QSKIP row as passed, so a run
could pass without having checked what it names. Each argument is LABEL=FILE,
a CTest JUnit report (ctest --output-junit). With --strict (CI), a skip that
the allowed list does not name fails: exit 1.

The allowed list has one skip per line, "test" or "test: Class::function(row)",
then " -- " and the reason; '#' starts a comment.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

QSKIP = re.compile(r"^SKIP\s*:\s*(\S+\(.*?\))\s*(.*)$")


def skips(label, path):
    for case in ElementTree.parse(path).iter("testcase"):
        name = case.get("name")
        out = case.findtext("system-out") or ""
        if case.get("status") == "notrun" or case.find("skipped") is not None:
            lines = [line for line in out.splitlines() if line.strip()]
            reason = next((line for line in reversed(lines) if "SKIP" in line.upper()),
                          lines[-1] if lines else "")
            yield label, name, name, reason.strip()
        for line in out.splitlines():
            match = QSKIP.match(line.strip())
            if match:
                yield label, name, f"{name}: {match.group(1)}", match.group(2).strip()


def allowed_skips(path):
    allowed = set()
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.split("#", 1)[0].strip()
            if line:
                allowed.add(line.split(" -- ", 1)[0].strip())
    return allowed


def main(argv):
    strict = "--strict" in argv
    argv = [arg for arg in argv if arg != "--strict"]
    allowed = allowed_skips(argv[0])
    found = [skip for arg in argv[1:] for skip in skips(*arg.split("=", 1))]
    if not found:
        print("Skipped: none")
        return 0
    print(f"Skipped: {len(found)}")
    refused = 0
    for label, test, what, reason in found:
        mark = ""
        if what not in allowed and test not in allowed:
            refused += 1
            mark = " (not allowed on CI)" if strict else ""
        print(f"  {label}: {what} -- {reason}{mark}")
    if strict and refused:
        print(f"{refused} skip(s) not in {argv[0]}: CI fails on them", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
