#!/usr/bin/env python3
"""Answers whether every test of the last CTest run that failed did so only because the leak
checker's tracer crashed.

When a sanitizer test process ends, the leak checker stops its threads from a tracer thread of
its own and scans their memory. On a loaded machine that tracer now and then dies of a signal
("Tracer caught signal 11") after every test of the process has passed, and the process fails
with it. Such a failure says nothing of the code under test, so the test script runs those
tests once more; any other failure stands.

Usage: tracer_crashes_only.py <build folder>/Testing/Temporary
Exit status 0 when there were failures and each was such a crash, 1 otherwise.
"""
import os
import re
import sys

SECTION = re.compile(r"^\d+/\d+ Testing: (\S+)\s*$", re.MULTILINE)
TRACER_CRASH = "Tracer caught signal"
# A test case's own failure, a sanitizer's finding or a time-out: none of them is the tracer's.
OTHER_FAILURES = ("[  FAILED  ]", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected",
                  "runtime error:", "Test Timeout", "WARNING: ThreadSanitizer")


def outputs_by_test(log_text):
    """The output of each test in a LastTest.log, by test name."""
    outputs = {}
    matches = list(SECTION.finditer(log_text))
    for i, match in enumerate(matches):
        end = matches[i + 1].start() if i + 1 < len(matches) else len(log_text)
        outputs[match.group(1)] = log_text[match.end():end]
    return outputs


def failed_tests(failed_text):
    """The names in a LastTestsFailed.log ("number:name" lines)."""
    return [line.split(":", 1)[1].strip() for line in failed_text.splitlines() if ":" in line]


def only_tracer_crashes(failed, outputs):
    if not failed:
        return False
    for name in failed:
        output = outputs.get(name, "")
        if TRACER_CRASH not in output or any(mark in output for mark in OTHER_FAILURES):
            return False
    return True


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    folder = argv[1]
    try:
        with open(os.path.join(folder, "LastTestsFailed.log"), encoding="utf-8", errors="replace") as f:
            failed = failed_tests(f.read())
        with open(os.path.join(folder, "LastTest.log"), encoding="utf-8", errors="replace") as f:
            outputs = outputs_by_test(f.read())
    except OSError as error:
        print(f"cannot read the last test run: {error}", file=sys.stderr)
        return 1
    if only_tracer_crashes(failed, outputs):
        print("only the leak checker's tracer crashed in: " + ", ".join(failed))
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
