"""The tags of movie files, one name per code: read from the table the loader compiles,
shared/movieformat/MovieTags.def, so that the writer and the loader cannot disagree.

    from .tags import TAG, NAMES
    TAG.ShowFrame   -> 1
    NAMES[1]        -> "ShowFrame"
"""

import os
import re

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "movieformat", "MovieTags.def")
ROW = re.compile(r'^GLIMT_MOVIE_TAG\((\d+),\s*(\w+),\s*"([^"]*)"\)\s*$', re.MULTILINE)


def read_table(path=TABLE):
    """(code, name, description) of each row, in the table's order."""
    with open(path, encoding="utf-8") as table:
        return [(int(code), name, description) for code, name, description in ROW.findall(table.read())]


class _Tags:
    def __init__(self, rows):
        for code, name, _description in rows:
            setattr(self, name, code)


ROWS = read_table()
TAG = _Tags(ROWS)
NAMES = {code: name for code, name, _description in ROWS}
