#!/usr/bin/env python3
"""The Python side of the data-file loading benchmark.

    python3 load_csv.py FILE [RUNS]

Loads FILE (a data file of the laboratory's dialect, one header record) with the csv module
into a database: a dict of records by their key, each record a dict of its fields by column
name. Prints the nanoseconds of the fastest of RUNS loads (default 10), reading the file
included, and the number of records.
"""
import csv
import sys
import time


def load(path):
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        return {row[0]: dict(zip(header, row)) for row in reader if row}


def main(argv):
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) < 2:
        print("load_csv.py: give the data file to load", file=sys.stderr)
        return 2
    runs = int(argv[2]) if len(argv) > 2 else 10
    best = None
    records = 0
    for _ in range(max(runs, 1)):
        start = time.perf_counter_ns()
        database = load(argv[1])
        elapsed = time.perf_counter_ns() - start
        best = elapsed if best is None else min(best, elapsed)
        records = len(database)
    print(best, records)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
