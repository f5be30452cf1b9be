#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The last words of scripts/test.sh: how many tests ran in each part, and one line that
names every test skipped, with the reason it gave.

Usage: test-summary.py [--junit PART FILE] [--tap PART FILE] [--skipped PART WHY]...
  --junit  ctest's --output-junit file        --tap  node --test's TAP output
  --skipped  a part that did not run at all, and why
Exits 1 when a file holds no tests (a part that ran nothing is no pass).
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def from_junit(path):
    """(tests run, [(name, reason)] skipped) of a ctest run."""
    ran, skipped = 0, []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is None:
            ran += 1
            continue
        output = (case.findtext("system-out") or "").splitlines()
        # GoogleTest says "file:line: Skipped" and then the reason given to GTEST_SKIP().
        reason = next((output[i + 1] for i, line in enumerate(output[:-1]) if line.endswith(": Skipped")), "")
        skipped.append((case.get("name"), reason.strip() or case.find("skipped").get("message", "")))
    return ran, skipped


def from_tap(path):
    """(tests run, [(name, reason)] skipped) of node --test's TAP output."""
    text = open(path, encoding="utf-8").read()
    total = re.search(r"^# tests (\d+)$", text, re.M)
    if total is None:
        return 0, []
    skipped = [(m[1], m[2]) for m in re.finditer(r"^ *ok \d+ - (.*?) # SKIP ?(.*)$", text, re.M)]
    return int(total[1]) - len(skipped), skipped


def main(argv):
    parts, skipped, empty = [], [], []
    i = 0
    while i < len(argv):
        kind, part, value = argv[i : i + 3]
        i += 3
        if kind == "--skipped":
            skipped.append(f"{part} ({value})")
            continue
        ran, skips = (from_junit if kind == "--junit" else from_tap)(value)
        parts.append(f"{ran} in the {part}")
        skipped += [f"{name} in the {part} ({reason})" for name, reason in skips]
        if ran + len(skips) == 0:
            empty.append(part)
    print(f"== tests run: {', '.join(parts) or 'none'}")
    print(f"== skipped: {len(skipped)}{': ' + '; '.join(skipped) if skipped else ''}")
    for part in empty:
        print(f"== the {part} ran no test", file=sys.stderr)
    return 1 if empty else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
