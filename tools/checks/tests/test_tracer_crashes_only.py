"""Which failed test runs are the leak checker's tracer crashing, and nothing else."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import tracer_crashes_only  # noqa: E402

PASSED_THEN_TRACER = """[  PASSED  ] 118 tests.
Tracer caught signal 11: addr=0x0 pc=0x4f3a1b sp=0x7f1c2d3e4000
==4242==LeakSanitizer has encountered a fatal error.
"""


def log(*sections):
    """A LastTest.log of the given (name, output) sections."""
    text = "Start testing\n----------------------------------------------------------\n"
    for number, (name, output) in enumerate(sections, 1):
        text += f"{number}/417 Testing: {name}\nDirectory: /x\n\"{name}\" start time\nOutput:\n"
        text += "----------------------------------------------------------\n" + output
        text += "----------------------------------------------------------\nTest Failed.\n"
    return text


class TracerCrashesOnly(unittest.TestCase):
    def test_cases(self):
        # (sections of the log, names failed, answer)
        cases = [
            ([("player_tests.2", PASSED_THEN_TRACER)], ["player_tests.2"], True),
            ([("player_tests.2", PASSED_THEN_TRACER), ("player_tests.5", PASSED_THEN_TRACER)],
             ["player_tests.2", "player_tests.5"], True),
            # Another test failed for itself: the run's failure stands.
            ([("player_tests.2", PASSED_THEN_TRACER), ("host_tests.0", "[  FAILED  ] A.B (10 ms)\n")],
             ["player_tests.2", "host_tests.0"], False),
            # A failed test case in the same process as the crash.
            ([("player_tests.2", "[  FAILED  ] A.B (10 ms)\n" + PASSED_THEN_TRACER)], ["player_tests.2"], False),
            # A leak the checker found is a finding, not a crash of its tracer.
            ([("player_tests.2", "ERROR: LeakSanitizer: detected memory leaks\n")], ["player_tests.2"], False),
            ([("player_tests.2", PASSED_THEN_TRACER)], [], False),
            # A failed test with no output in the log.
            ([], ["player_tests.2"], False),
        ]
        for sections, failed, answer in cases:
            outputs = tracer_crashes_only.outputs_by_test(log(*sections))
            self.assertEqual(tracer_crashes_only.only_tracer_crashes(failed, outputs), answer, (sections, failed))

    def test_failed_list(self):
        self.assertEqual(tracer_crashes_only.failed_tests("12:player_tests.2\n40:host_tests.0\n"),
                         ["player_tests.2", "host_tests.0"])


if __name__ == "__main__":
    unittest.main()
