# The XML document of the parse benchmark and minidom's time for it: writes a document of at
# least 10 MB of records to the path given, parses it with minidom three times, and prints the
# best time in seconds.
import sys
import time
import xml.dom.minidom as minidom

path = sys.argv[1]
parts = ['<?xml version="1.0"?><catalogue>']
size = len(parts[0])
index = 0
while size < 10 * 1024 * 1024:
    record = ('<item id="i%d" kind="k%d"><name>Item %d</name><value unit="g">%d.%02d</value>'
              '<note>alpha &amp; beta &lt;%d&gt;</note><empty/></item>\n') % (
                  index, index % 7, index, index * 3, index % 100, index)
    parts.append(record)
    size += len(record)
    index += 1
parts.append('</catalogue>')
text = ''.join(parts)
with open(path, 'w', encoding='utf-8') as out:
    out.write(text)
best = None
for _ in range(3):
    start = time.perf_counter()
    minidom.parseString(text)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print('%.6f' % best, flush=True)
