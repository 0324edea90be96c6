"""The README map check on the tree as it is, and on maps with a fault in them."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))

import check_readme_map  # noqa: E402

HEADER = "## Map\n\n| subsystem | folder | state | entry file | README |\n|---|---|---|---|---|\n"
GC_ROW = "| heap | `gc/` | wired into the player | `gc/GC.h` | `gc/README.md` |\n"


class ReadmeMapCheck(unittest.TestCase):
    def test_tree_passes(self):
        self.assertEqual(check_readme_map.refusals(ROOT), [])

    def test_faulty_maps_are_refused(self):
        # (the map, the top-level folders, words of the refusal)
        cases = [
            (HEADER + GC_ROW, ["gc", "net"], 'add a row under "## Map":\n    | <what it is> | `net/`'),
            (HEADER + "| heap | `gc/` | done | `gc/GC.h` | `gc/README.md` |\n", ["gc"], "is none of"),
            (HEADER + "| heap | `gc/` | not started | | |\n", ["gc"], "gc/ exists: give its row its state"),
            (HEADER + "| heap | `gc/` | standalone | `gc/Missing.h` | `gc/README.md` |\n", ["gc"],
             "gc/Missing.h does not exist"),
            (HEADER + "| later | `nowhere/yet/` | standalone | | |\n", [], "nowhere/yet/ does not exist"),
        ]
        for text, folders, reason in cases:
            found = check_readme_map.refusals(ROOT, text, folders)
            self.assertTrue(any(reason in why for _where, why in found), "%r: %s" % (reason, found))
        self.assertEqual(check_readme_map.refusals(ROOT, HEADER + GC_ROW, ["gc"]), [])


if __name__ == "__main__":
    unittest.main()
