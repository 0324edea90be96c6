"""Writes the source of a large movie for the loading benchmark: many shapes of many
edges, sprites, and frames that place, move and remove them.

    python3 make_large_source.py OUT.mvs [SHAPES]
"""

import random
import sys


def main():
    out = sys.argv[1]
    shapes = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(7)
    lines = ["movie version=13 width=800 height=600 rate=30"]
    for shape in range(1, shapes + 1):
        lines.append(f"shape {shape} version={1 + shape % 4}")
        lines.append(f"  fill solid #{rng.randrange(1 << 24):06x}")
        if shape % 3 == 0:
            lines.append("  fill linear stops=0:#ff0000,128:#00ff00,255:#0000ff scale=0.05")
        lines.append(f"  line {20 + shape % 40} #{rng.randrange(1 << 24):06x}")
        lines.append("  style move=0,0 fill0=1 line=1")
        x = y = 0
        for edge in range(40):
            x, y = rng.randrange(-4000, 4000), rng.randrange(-4000, 4000)
            if edge % 2:
                lines.append(f"  curveto {rng.randrange(-4000, 4000)} {rng.randrange(-4000, 4000)} {x} {y}")
            else:
                lines.append(f"  lineto {x} {y}")
        lines.append("  lineto 0 0")
        lines.append("end")
    for sprite in range(shapes + 1, shapes + 101):
        lines.append(f"sprite {sprite}")
        for frame in range(10):
            lines.append(f"  place {rng.randrange(1, shapes + 1)} depth={frame + 1} translate={frame * 20},0")
            lines.append("  frame")
        lines.append("end")
    for frame in range(1000):
        depth = frame % 50 + 1
        if frame >= 50:
            lines.append(f"remove depth={depth}")
        lines.append(f"place {rng.randrange(1, shapes + 101)} depth={depth} translate={frame},{frame * 2} name=n{frame}")
        lines.append(f"move depth={(frame + 7) % 50 + 1} rotate={frame % 360}")
        if frame % 100 == 0:
            lines.append(f"label f{frame}")
        lines.append("frame")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
