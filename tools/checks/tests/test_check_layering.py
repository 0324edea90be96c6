"""The layering check on the tree as it is, and on the tree with a fault planted in it."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))

import check_layering  # noqa: E402

CORE_LIBRARY = 'glimt_add_library(glimt_render_commands)\n'


class LayeringCheck(unittest.TestCase):
    def test_tree_passes(self):
        self.assertEqual(check_layering.refusals(ROOT), [])

    def test_planted_faults_are_refused(self):
        # (what is planted, the refused path, words of the reason)
        cases = [
            ({"gc/Planted.cpp": '#include "player/core/CorePlayer.h"\n'},
             "gc/Planted.cpp", "gc does not stand on"),
            ({"render/software/Planted.cpp": '#include "movie/ScriptPlayer.h"\n'},
             "render/software/Planted.cpp", "render/software does not stand on"),
            ({"player/globals/Planted.cpp": '#include "player/core/CorePlayer.h"\n'},
             "player/globals/Planted.cpp", "not below player/globals"),
            ({"movie/Planted.cpp": '#include "vm/library/ByteArray/internal/ByteStore.h"\n'},
             "movie/Planted.cpp", "internal header"),
            ({"newlib/Thing.cpp": '#include "foundation/text/TextUtils.h"\n'},
             "newlib/Thing.cpp", "belongs to no library"),
            ({"newlib/Thing.h": "#pragma once\n", "movie/Planted.cpp": '#include "newlib/Thing.h"\n'},
             "movie/Planted.cpp", "belongs to no library"),
            ({"newlib/CMakeLists.txt": "glimt_add_library(glimt_newlib DEPS glimt_foundation)\n"},
             "newlib/CMakeLists.txt", 'add "newlib": ("glimt_newlib"'),
            ({"gc/CMakeLists.txt": "glimt_add_library(glimt_gc DEPS glimt_platform glimt_player)\n"},
             "gc/CMakeLists.txt", "glimt_gc links glimt_player"),
            ({"render/commands/CMakeLists.txt": CORE_LIBRARY},
             "render/commands/CMakeLists.txt", "does not link glimt_foundation"),
            ({"app/timeline/Planted.cpp": '#include "host_ios/app/launcher/Launcher.h"\n'},
             "app/timeline/Planted.cpp", "app/CoreScript does not stand on"),
        ]
        for planted, path, reason in cases:
            found = check_layering.refusals(ROOT, planted)
            self.assertTrue(any(where == path and reason in why for where, _included, why in found),
                            "%s: %s not refused with %r; refusals: %s" % (sorted(planted), path, reason, found))

    def test_programs_of_a_shared_folder_include_any_library(self):
        # A shared folder's tests/ are programs, as a library's own are.
        planted = {"app/timeline/tests/Planted.cpp": '#include "host_ios/app/launcher/Launcher.h"\n',
                   "app/CoreScript/tests/Planted.cpp": '#include "host_ios/app/launcher/Launcher.h"\n'}
        found = check_layering.refusals(ROOT, planted)
        self.assertEqual([f for f in found if "Planted" in f[0]], [])

    def test_includes_run_down_by_folder_whatever_the_table_says(self):
        # A fixture tree of its own: a library "mid" below "high" includes a record library the
        # table puts below mid. Where the record lies in high's folder the include reaches up
        # into it; in a folder of its own, or from a library inside high's folder, it does not.
        def tree(record):
            return {
                "high/CMakeLists.txt": "glimt_add_library(glimt_high DEPS glimt_mid)\n",
                "high/High.cpp": '#include "mid/Mid.h"\n',
                "high/parts/CMakeLists.txt": "glimt_add_library(glimt_high_parts DEPS glimt_record)\n",
                "high/parts/Part.cpp": '#include "%s/Record.h"\n' % record,
                record + "/CMakeLists.txt": "glimt_add_library(glimt_record)\n",
                record + "/Record.h": "#pragma once\n",
                record + "/Record.cpp": '#include "%s/Record.h"\n' % record,
                "mid/CMakeLists.txt": "glimt_add_library(glimt_mid DEPS glimt_record)\n",
                "mid/Mid.h": "#pragma once\n",
                "mid/Mid.cpp": '#include "%s/Record.h"\n' % record,
            }

        def table(record):
            return {
                record: ("glimt_record", []),
                "mid": ("glimt_mid", [record]),
                "high/parts": ("glimt_high_parts", [record]),
                "high": ("glimt_high", ["mid", "high/parts"]),
            }

        # (where the record lives, the refusals expected as (path, words of the reason))
        cases = [
            ("high/records", [("mid/Mid.cpp", "lies in the folder of high, a library mid does not stand on")]),
            ("shared/records", []),
        ]
        for record, expected in cases:
            with tempfile.TemporaryDirectory() as root:
                for path, text in tree(record).items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as source:
                        source.write(text)
                found = check_layering.refusals(root, table=table(record))
            self.assertEqual(len(found), len(expected), "%s: %s" % (record, found))
            for (path, reason), (where, _included, why) in zip(expected, found):
                self.assertEqual(where, path, record)
                self.assertIn(reason, why, record)

    def test_layers_that_go_round_are_refused(self):
        libraries = {"a": ("glimt_a", ["b"]), "b": ("glimt_b", ["a"])}
        with self.assertRaises(ValueError):
            check_layering.stands_on(libraries)


if __name__ == "__main__":
    unittest.main()
