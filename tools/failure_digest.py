#!/usr/bin/env python3
"""Prints, for each case of the last CTest run in a build folder that did not pass, the lines that say why: a
check's failure with the lines under it, a fault sweep's failing points, an X script's failed checks and a
sanitizer's report head. A long run's log shows only its start and its end; this goes to the end.

usage: failure_digest.py BUILD_DIR
"""
import re
import sys
from pathlib import Path

TELLING = re.compile(r"(: Failure$|^\[  FAILED  \]|^\[sweep\] .*FAILED|^FAILED: |ERROR: \w+Sanitizer|^SUMMARY: |"
                     r"Subprocess aborted|\*\*\*Timeout|the point was never met)")
LINES_PER_CASE = 40


def cases(log):
    """(name, lines, passed) for each case in CTest's LastTest.log."""
    name, lines = None, []
    for line in log:
        started = re.match(r"^\d+/\d+ Testing: (.*)$", line)
        if started:
            name, lines = started.group(1), []
        elif name is not None and line in ("Test Passed.", "Test Failed."):
            yield name, lines, line == "Test Passed."
            name = None
        elif name is not None:
            lines.append(line)


def telling(lines):
    """The telling lines, each with what stands under it (indented or up to a blank line)."""
    kept = []
    for i, line in enumerate(lines):
        if not TELLING.search(line):
            continue
        kept.append(line)
        for below in lines[i + 1:i + 8]:
            if not below.strip() or TELLING.search(below):
                break
            if below.startswith((" ", "\t")) or line.endswith(": Failure"):
                kept.append(below)
    return kept


def main():
    log = Path(sys.argv[1]) / "Testing" / "Temporary" / "LastTest.log"
    if not log.exists():
        return 0
    text = log.read_text(errors="replace").splitlines()
    for name, lines, passed in cases(text):
        if passed:
            continue
        print(f"digest: {name}")
        shown = telling(lines) or lines[-10:]
        for line in shown[:LINES_PER_CASE]:
            print(f"    {line}")
        if len(shown) > LINES_PER_CASE:
            print(f"    ... {len(shown) - LINES_PER_CASE} more")
    return 0


if __name__ == "__main__":
    sys.exit(main())
