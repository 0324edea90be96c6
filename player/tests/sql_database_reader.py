# Prints a database's user version and its items table, as Python's own sqlite3 module reads
# them: the check that what SQLConnection writes is an ordinary database file.
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
version = db.execute("pragma user_version").fetchone()[0]
print(version, db.execute("select id, name, weight, flag from items").fetchall())
