# The peer of SharedObjectFlushBench: writes the bytes of the given file (a shared object's
# file, as we flushed it) to another file in the same folder through a temporary file, fsync,
# os.replace and an fsync of the folder, as a careful program replaces a file. Prints the best
# nanoseconds of the given number of rounds.
import os
import sys
import tempfile
import time

source, rounds = sys.argv[1], int(sys.argv[2])
with open(source, "rb") as given:
    data = given.read()
folder = os.path.dirname(source)
target = os.path.join(folder, "peer.sol")
best = None
for round_ in range(rounds):
    start = time.perf_counter_ns()
    handle, temporary = tempfile.mkstemp(dir=folder)
    with os.fdopen(handle, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, target)
    directory = os.open(folder, os.O_RDONLY)
    os.fsync(directory)
    os.close(directory)
    elapsed = time.perf_counter_ns() - start
    best = elapsed if best is None else min(best, elapsed)
os.remove(target)
print(best)
