# Prints the rows of one query over a database file as Python's own sqlite3 module reads
# them, the user version first: the check that files SQLConnection writes (attached ones
# included) are ordinary database files, dates as Julian day numbers and byte arrays as blobs.
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
version = db.execute("pragma user_version").fetchone()[0]
print(version, db.execute(sys.argv[2]).fetchall())
