#!/usr/bin/env python3
"""Writes the localised label symbols of the laboratory's movie from their table.

    make_labels.py --table Labels.csv --first-id N --out Labels.mvs

The table has a row per label class: its text size in pixels, then its text in each language,
one column per language code. Each class becomes a sprite with one frame per language, labelled
with the code and showing that language's text centred on the origin over the clip's back
`movBack`; the label classes stop it on the frame of the running language.
"""

import argparse
import csv
import sys

COLOUR = "#33404cff"
WIDTH = 320           # pixels of a label's box, centred on the origin
WIDE = 640            # the box of a label of more than 20 pixels


def quoted(text):
    return '"' + text.replace('"', "'") + '"'


def label_source(rows, languages, first_id):
    lines = ["# The localised labels, written by tools/labmedia/make_labels.py from app/timeline/Labels.csv.",
             "# Each sprite has a frame per language, labelled with its code.", ""]
    back = first_id + 1
    next_id = first_id + 2
    classes = []
    lines += ["# The back of every label: a clear box that takes the touches over the text.",
              f"shape {first_id} version=3", "  fill solid #ffffff00",
              "  style move=-3200,-400 fill0=1", "  lineto 3200 -400", "  lineto 3200 400",
              "  lineto -3200 400", "  lineto -3200 -400", "end",
              f"sprite {back}", f"  place {first_id} depth=1", "  frame", "end", ""]
    for row in rows:
        name, size = row["class"], int(row["size"])
        half_width = (WIDE if size > 20 else WIDTH) * 10
        half_height = size * 15
        texts = []
        for code in languages:
            lines.append(f"edittext {next_id} height={size * 20} color={COLOUR} readonly noselect align=center "
                         f"bounds=-{half_width},-{half_height},{half_width},{half_height} text={quoted(row[code])}")
            texts.append((code, next_id))
            next_id += 1
        sprite = next_id
        next_id += 1
        lines.append(f"sprite {sprite}")
        lines.append(f"  place {back} depth=1 name=movBack scale={half_width / 3200:.3f},{half_height / 400:.3f}")
        for index, (code, text) in enumerate(texts):
            if index:
                lines.append("  remove depth=2")
            lines += [f"  label {code}", f"  place {text} depth=2", "  frame"]
        lines += ["end", ""]
        classes.append(f"{sprite}={name}")
    for start in range(0, len(classes), 6):
        lines.append("symbolclass " + " ".join(classes[start:start + 6]))
    return "\n".join(lines) + "\n", next_id


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--first-id", type=int, required=True)
    parser.add_argument("--last-id", type=int, required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    with open(args.table, encoding="utf-8", newline="") as table:
        reader = csv.DictReader(table)
        languages = reader.fieldnames[2:]
        rows = list(reader)
    text, end = label_source(rows, languages, args.first_id)
    if end - 1 > args.last_id:
        raise SystemExit(f"{args.table}: error: the labels need ids up to {end - 1}, past {args.last_id}")
    with open(args.out, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
