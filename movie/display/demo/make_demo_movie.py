#!/usr/bin/env python3
"""Writes demo.mvs, the source of the demo movie that the demo application bundle plays.

The movie shows what the renderer draws: a sky of a linear gradient, a sun of a radial
gradient whose colours pulse through a colour transform, hills with strokes, a tiled
checker bitmap on a card that turns, a star sprite with its own timeline spinning, a
round window (a clip layer) sweeping over striped content, and a multiplied lens.

    python3 make_demo_movie.py > demo.mvs
    python3 make_demo_movie.py --script > demo_scripted.mvs

With --script the movie also names its program (the stub of the block compiled from
DemoAnimation.gs) as the class of its main timeline: a wheel drawn by script that turns,
rolls and fades on every frame (the plain movie shows a text field of HTML text instead, which
the program's library cannot construct yet). The launcher plays that movie (the DemoScripted.app bundle)
with the block given by --block and its scripts running.
"""
import math
import sys

FRAMES = 60
W, H = 480, 320


def tw(v):
    return int(round(v * 20))


def star(cx, cy, outer, inner, points=5):
    out = []
    for i in range(points * 2):
        a = -math.pi / 2 + i * math.pi / points
        r = outer if i % 2 == 0 else inner
        out.append((tw(cx + r * math.cos(a)), tw(cy + r * math.sin(a))))
    return out


def polygon(points):
    lines = [f"  style move={points[0][0]},{points[0][1]} fill0=1 line=1"]
    lines += [f"  lineto {x} {y}" for x, y in points[1:] + points[:1]]
    return lines


def circle(cx, cy, r):
    # Eight quadratic arcs, control points at r / cos(22.5 degrees).
    k = 1 / math.cos(math.pi / 8)
    pts = []
    for i in range(9):
        a = i * math.pi / 4
        pts.append((tw(cx + r * math.cos(a)), tw(cy + r * math.sin(a))))
    lines = [f"  style move={pts[0][0]},{pts[0][1]} fill0=1"]
    for i in range(8):
        m = (i + 0.5) * math.pi / 4
        lines.append(f"  curveto {tw(cx + r * k * math.cos(m))} {tw(cy + r * k * math.sin(m))} {pts[i + 1][0]} {pts[i + 1][1]}")
    return lines


def main():
    scripted = "--script" in sys.argv[1:]
    out = [
        "# The demo movie: written by make_demo_movie.py; played by the demo application bundle and scripts/test.sh.",
        f"movie version=10 width={W} height={H} rate=24",
    ]
    if scripted:
        out += ["attributes script", "abc demo_animation.stub name=main", "symbolclass 0=glimt.demo.Main"]
    out += [
        "background #f4f0e8",
        "bitmap 1 lossless width=16 height=16 fill=#2e294e checker=#f2c14e:4",
        # Sky: a vertical linear gradient over the top of the stage.
        "shape 2 version=3",
        f"  fill linear stops=0:#3a6ea5,160:#9cc3e6,255:#f4e3c1 rotate=90 scale={H / 1638.4:.5f} translate={tw(W / 2)},{tw(H / 2)}",
        f"  style move=0,0 fill0=1",
        f"  lineto {tw(W)} 0", f"  lineto {tw(W)} {tw(H)}", f"  lineto 0 {tw(H)}", "  lineto 0 0",
        "end",
        # Sun: a radial gradient that fades out at its rim.
        "shape 3 version=3",
        f"  fill radial stops=0:#fff7c0ff,150:#ffc04cff,255:#ff8c1a00 scale={40 / 819.2:.5f}",
    ] + circle(0, 0, 40) + ["end"]
    # Hills: two curved solid areas with a line along their crests.
    out += ["shape 4 version=4",
            "  fill solid #5b8e7d", "  fill solid #3f6e5f",
            "  line 60 #2b4d42 join=round cap=round",
            f"  style move=0,{tw(H)} fill0=1 line=1",
            f"  lineto 0 {tw(230)}",
            f"  curveto {tw(120)} {tw(170)} {tw(240)} {tw(235)}",
            f"  curveto {tw(360)} {tw(290)} {tw(W)} {tw(215)}",
            "  style line=0",
            f"  lineto {tw(W)} {tw(H)}", f"  lineto 0 {tw(H)}",
            f"  style move=0,{tw(H)} fill0=2 line=1",
            f"  lineto 0 {tw(280)}",
            f"  curveto {tw(200)} {tw(240)} {tw(W)} {tw(290)}",
            "  style line=0",
            f"  lineto {tw(W)} {tw(H)}", f"  lineto 0 {tw(H)}",
            "end"]
    # A card of the checker bitmap, tiled and smoothed, with a thick mitred frame.
    out += ["shape 5 version=4",
            "  fill bitmap 1 scale=40",
            "  line 80 #1b1b3a join=miter miter=3",
            ] + polygon([(tw(-40), tw(-28)), (tw(40), tw(-28)), (tw(40), tw(28)), (tw(-40), tw(28))]) + ["end"]
    # A star, and a sprite that spins it on its own timeline.
    out += ["shape 6 version=3", "  fill solid #d1495bff", "  line 40 #7a1f2b join=bevel"] + polygon(star(0, 0, 30, 12)) + ["end"]
    out += ["sprite 7 frames=12"]
    for f in range(12):
        out.append(f"  {'place 6 depth=1' if f == 0 else 'move depth=1'} rotate={f * 6}")
        out.append("  frame")
    out += ["end"]
    # The window: a circle used as a clip layer over stripes.
    out += ["shape 8 version=3", "  fill solid #000000"] + circle(0, 0, 46) + ["end"]
    out += ["shape 9 version=3"]
    colours = ["#edae49", "#66a182", "#00798c", "#d1495b"]
    for c in colours:
        out.append(f"  fill solid {c}")
    for i in range(24):
        x0, x1 = tw(i * 20), tw(i * 20 + 20)
        out.append(f"  style move={x0},{tw(150)} fill0={i % 4 + 1}")
        out += [f"  lineto {x1} {tw(150)}", f"  lineto {x1} {tw(250)}", f"  lineto {x0} {tw(250)}", f"  lineto {x0} {tw(150)}"]
    out += ["end"]
    # A lens multiplied over what lies under it.
    out += ["shape 10 version=3", "  fill solid #b0d0ff"] + circle(0, 0, 34) + ["end"]
    # A text field of HTML text in a device font, framed (not in the scripted movie, whose
    # program has no TextField class yet).
    if not scripted:
        html = '<p align="center"><font face="DejaVu Sans" size="24">Hello <b>bold</b> <i>world</i></font></p>'
        out += [f"edittext 11 html multiline wordwrap readonly border bounds=0,0,{tw(300)},{tw(44)} text='{html}'"]

    for f in range(FRAMES):
        t = f / (FRAMES - 1)
        pulse = int(round(192 + 64 * math.cos(2 * math.pi * t)))
        sun = f"translate={tw(80 + 320 * t)},{tw(70 - 30 * math.sin(math.pi * t))} multiply=256,{pulse},{pulse},256"
        window = f"translate={tw(60 + 360 * t)},{tw(200)}"
        card = f"scale={math.cos(2 * math.pi * t):.4f},1 translate={tw(370)},{tw(110)}"
        lens = f"translate={tw(420 - 340 * t)},{tw(120 + 40 * math.sin(4 * math.pi * t))}"
        if f == 0:
            out += ["place 2 depth=1", f"place 3 depth=2 {sun}", "place 4 depth=3",
                    f"place 8 depth=4 clip=5 {window}", "place 9 depth=5",
                    f"place 5 depth=6 {card}", f"place 7 depth=7 translate={tw(120)},{tw(110)} name=star",
                    f"place 10 depth=8 blend=3 {lens}"]
            if not scripted:
                out.append(f"place 11 depth=9 translate={tw(90)},{tw(262)}")
        else:
            out += [f"move depth=2 {sun}", f"move depth=4 {window}", f"move depth=6 {card}", f"move depth=8 {lens}"]
        out.append("frame")
    print("\n".join(out))


main()
