"""Times Python on a document for the core library's benchmarks, which set these figures beside
their own: ElementTree (its C accelerator) parsing an XML text and printing the parsed tree, or
the json module parsing a JSON text and stringifying the parsed value without spaces. Prints one
line per operation, "<operation> <milliseconds>", the median of the runs.

usage: python_peer.py xml|json <document> <runs>
"""
import json
import statistics
import sys
import time
import xml.etree.ElementTree as ET


def median_ms(action, runs):
    action()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def main():
    kind, path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if kind == "xml":
        root = ET.fromstring(text)
        print("parse", median_ms(lambda: ET.fromstring(text), runs))
        print("print", median_ms(lambda: ET.tostring(root, encoding="unicode"), runs))
    else:
        value = json.loads(text)
        print("parse", median_ms(lambda: json.loads(text), runs))
        print("stringify", median_ms(lambda: json.dumps(value, separators=(",", ":"), ensure_ascii=False), runs))


main()
