"""One table of movie tags: every tag the loader handles and every tag the writer writes has one
name from shared/movieformat/MovieTags.def, and neither keeps tag codes as bare numbers."""

import glob
import os
import re
import unittest

from moviewriter.tags import NAMES, ROWS

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
# The C++ that reads tags: the loader, the display list's button records, the bitmap reader.
LOADER_SOURCES = ["movie/*.cpp", "movie/*.h", "movie/display/*.cpp", "bitmap/*.cpp", "bitmap/*.h"]
HANDLERS = ("ScriptThread::handleDefinitionTag", "ScriptThread::handleControlTag")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        return source.read()


def loader_files():
    return sorted(path for pattern in LOADER_SOURCES
                  for path in (os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, pattern))))


def function_body(text, name):
    start = text.index(name)
    return text[start:text.index("\n}\n", start)]


class TagTable(unittest.TestCase):
    def test_one_name_per_code_and_one_code_per_name(self):
        codes = [code for code, _name, _description in ROWS]
        names = [name for _code, name, _description in ROWS]
        self.assertEqual(len(codes), len(set(codes)))
        self.assertEqual(len(names), len(set(names)))
        self.assertTrue(all(0 <= code < 1024 for code in codes))
        self.assertTrue(all(description for _code, _name, description in ROWS))

    def test_loader_names_every_tag_it_handles(self):
        table = set(NAMES.values())
        bare = re.compile(r"\b(code|tagCode|m_tagCode)\s*[=!]=\s*\d+\b")
        for path in loader_files():
            text = read(path)
            for name in re.findall(r"MovieTag::(\w+)", text):
                self.assertIn(name, table, "%s names MovieTag::%s, which the table does not list" % (path, name))
            self.assertEqual(bare.findall(text), [], "%s compares a tag code with a bare number" % path)
        text = read("movie/ScriptThreadTags.cpp")
        for handler in HANDLERS:
            body = function_body(text, handler)
            self.assertEqual(re.findall(r"case\s+\d+\s*:", body), [], "%s has a bare tag code" % handler)

    def test_writer_names_every_tag_it_writes_and_the_loader_handles_it(self):
        writer = read("tools/moviewriter/writer.py")
        arguments = []
        for match in re.finditer(r"R\.tag\(", writer):
            depth, end = 0, match.end()
            while writer[end] not in ",)" or depth:
                depth += writer[end] in "({[" and 1 or (-1 if writer[end] in ")}]" else 0)
                end += 1
            arguments.append(writer[match.end():end])
        self.assertTrue(arguments)
        written = set()
        for argument in arguments:
            if argument == "code":  # the "tag" statement writes any code it is given
                continue
            self.assertIsNone(re.search(r"(?<![\w.])\d+(?!\s*:)", re.sub(r"\bif\b.*?\belse\b", "", argument)),
                              "the writer writes a bare tag code: R.tag(%s" % argument)
            written.update(re.findall(r"TAG\.(\w+)", argument))
        self.assertTrue(written <= set(NAMES.values()), written - set(NAMES.values()))
        text = read("movie/ScriptThreadTags.cpp")
        handled = set()
        for handler in HANDLERS:
            handled.update(re.findall(r"case MovieTag::(\w+):", function_body(text, handler)))
        self.assertEqual(written - handled, set(), "tags the writer writes that the loader does not handle")


if __name__ == "__main__":
    unittest.main()
