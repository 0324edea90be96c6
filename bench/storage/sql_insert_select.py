# The peer of SqlInsertSelectBench: Python's sqlite3 on the system's engine inserts the rows
# with bound parameters in one transaction into a new file, then selects them all. Prints the
# best nanoseconds of the given number of rounds.
import os
import sqlite3
import sys
import tempfile
import time

rows, rounds = int(sys.argv[1]), int(sys.argv[2])
best = None
with tempfile.TemporaryDirectory() as folder:
    for round_ in range(rounds):
        path = os.path.join(folder, "peer%d.db" % round_)
        start = time.perf_counter_ns()
        db = sqlite3.connect(path, isolation_level=None)
        db.execute("create table samples (id integer primary key, name text, mass real)")
        db.execute("begin")
        db.executemany("insert into samples (name, mass) values (?, ?)",
                       (("sample %d" % i, i * 0.5) for i in range(rows)))
        db.execute("commit")
        count = sum(1 for _ in db.execute("select id, name, mass from samples"))
        db.close()
        elapsed = time.perf_counter_ns() - start
        assert count == rows
        best = elapsed if best is None else min(best, elapsed)
print(best)
