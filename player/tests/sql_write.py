# Writes a database file with Python's own sqlite3 module from a script of statements and
# prints "ok": the check that files another writer made open in SQLConnection.
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
db.executescript(sys.argv[2])
db.commit()
db.close()
print("ok")
