#!/usr/bin/python3
"""Draws with cairo the laboratory's screens that LabScreenTests.cpp compares the launcher's with.

The screens are frames of the recorded first session (scripts/lab-session.input) as the
laboratory shows them: the empty bench just after the welcome (the controller's icon bar and
corner panel over the desk, the start hint round the equipment button, the tutorial's first card), the shelf open on the solid substances
over a beaker, the reaction of copper sulfate with sodium hydroxide running in that beaker,
and, 360 frames after the reaction's news, the formula board hidden again under the icon bar.
Each is drawn from the art source the movie writer makes the main movie from (app/timeline/
Main.mvs and the sources it includes), through the reader and painter of
app/CoreScript/tests/make_bench_frame.py: each symbol on the frame its code leaves it on, with the
places, sizes, colours and visibility the code gives the views (listed below per screen), in the
order the document, the bench and the controller add them. Texts are left out; the test hides
them before it draws.

The painter draws on the launcher's device grid (4 sub-pixels a pixel): each child's origin and
each shape's points rounded to it and lines stroked one device width, never under a pixel, as
the player draws them. Drawn exactly, a sheet whose translations and scale leave sub-pixel
remainders (the formula board sized to its text) has its edges and lines a third of a pixel
from the player's, which costs the board's screens several dB.

    /usr/bin/python3 make_screen_frames.py
"""
import csv
import os
import sys

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "CoreScript", "tests"))
from make_bench_frame import Art, depth_scale  # noqa: E402

MAIN = os.path.join(HERE, "..", "Main.mvs")
DATA = os.path.join(HERE, "..", "..", "CSV")
# Sub-pixels a pixel of the launcher's headless canvas.
DEVICE_GRID = 4
# The movie's background.
BACKGROUND = (0x0A / 255, 0x15 / 255, 0x22 / 255)

# Symbols of the main movie the screens show.
DESK, FORMULA_BOARD, CONTROLLER, CORNERS, WELCOME = 238, 12000, 1000, 7016, 1200
VESSEL, SOLID_BOTTLE = 160, 630
# The bench's desk and formula board stand where the bench puts them; the welcome animation at
# the stage's centre, where the document puts it.
DESK_PLACE = (512, 384)
BOARD_PLACE = (512, 220)
WELCOME_PLACE = (512, 384)


def drawn_at(ctx, art, ident, place, state=None, scale=1):
    ctx.save()
    ctx.translate(place[0] * 20, place[1] * 20)
    ctx.scale(scale, scale)
    art.draw(ctx, ident, state or {})
    ctx.restore()


def stage():
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1024, 768)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*BACKGROUND)
    ctx.paint()
    ctx.scale(1 / 20, 1 / 20)
    return surface, ctx


def write(surface, name, crop=(0, 0, 1024, 768)):
    x0, y0, width, height = crop
    out = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(out)
    ctx.set_source_surface(surface, -x0, -y0)
    ctx.paint()
    out.write_to_png(os.path.join(HERE, name))


# What the code sets on the controller's children from its start-up on: the start hint hidden
# once the equipment button has been pressed, the formula board's pull bar hidden until a
# second equation.
CONTROLLER_AT_REST = {"starts": {"visible": False}}
# A first launch's start hint, before that press: its animation at rest on its last scripted
# frame, where it was placed (the stage is 1024 wide, so it is not moved).
CONTROLLER_ON_FIRST_LAUNCH = {"starts": {"frame": 36}}
BOARD_AT_REST = {"movTxt.movBar": {"visible": False}}


def beaker(depth_y, layers=None):
    """A 250 mL beaker's view as the bench's code leaves it at its height on the desk: its
    pictures on their "Beaker1" frames, sized by the depth, darkened by 15/256 below the middle
    of the desk (the depth look's shade), the blur hidden; layers drawn into its contents."""
    scale = depth_scale(depth_y)
    state = {
        "iShadow": {"frame": "Beaker1", "x": 0, "y": 5, "scale": scale},
        "iD": {"x": 0, "y": 0, "scale": scale, "colour": ((241, 241, 241, 256), (0, 0, 0, 0))},
        "iD.Device_1": {"frame": "Beaker1"},
        "iD.Device_2": {"frame": "Beaker1"},
        "iD.Device_3": {"frame": "Beaker1"},
        "iD.Blurs": {"frame": "Beaker1", "alpha": 0},
        "iHitObj": {"frame": 1},
    }
    if layers:
        state["iD.iSubInst"] = {"drawing": layers}
    return state


# The beaker the session takes to the bench, where the finger let it go.
BEAKER_PLACE = (400, 450)


def substances():
    """The database's substances by name (app/CSV: inorganic, then organic)."""
    rows = {}
    for name in ("cdb.csv", "odb.csv"):
        with open(os.path.join(DATA, name), newline="", encoding="utf-8") as f:
            for row in csv.DictReader(f):
                rows[row["nm"]] = row
    return rows


def state_at(row, temperature=25):
    """1 solid, 2 liquid, 3 gas at the temperature, by the melting and boiling points."""
    try:
        melting, boiling = float(row["mp"]), float(row["bp"])
    except ValueError:
        return 0
    return 1 if temperature < melting else 2 if temperature < boiling else 3


def solid_shelf(rows):
    """The shelf's solids tab: the inorganic substances solid at the lab's 25 degrees in the
    names' case-blind order, each bottle tinted with its solid colour (white when the database
    gives none) at its alpha, its pattern frame, and a header over the first of each initial."""
    names = sorted((n for n, r in rows.items() if r["tp"] != "Organic" and state_at(r) == 1), key=str.lower)
    # The shelf's first entry is always water, which sets the header letter without a bottle.
    previous = "H"
    bottles = []
    for name in names:
        row = rows[name]
        colour = int(row["col1"], 16) if row["col1"] else 0xFFFFFF
        alpha = float(row["alp1"]) if row["alp1"] else 1
        tint = ((0, 0, 0, 256), ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255, 0))
        bottles.append({
            "iColorPan": {"colour": tint, "alpha": alpha},
            "ShadowCol": {"colour": tint, "alpha": alpha},
            "SubPt": {"frame": int(row["ptn1"]) if row.get("ptn1") else 1},
            "alphabetSec": {"visible": name[0] != previous},
            "iNew": {"visible": False},
        })
        previous = name[0]
    return bottles


def empty_bench(art):
    """The first screen after the welcome is tapped away: the welcome animation has reached the
    frame where the controller starts and shows the tutorial's first card."""
    surface, ctx = stage()
    drawn_at(ctx, art, DESK, DESK_PLACE)
    drawn_at(ctx, art, FORMULA_BOARD, BOARD_PLACE, BOARD_AT_REST)
    drawn_at(ctx, art, CONTROLLER, (0, 0), CONTROLLER_ON_FIRST_LAUNCH)
    drawn_at(ctx, art, CORNERS, (0, 0))
    drawn_at(ctx, art, WELCOME, WELCOME_PLACE, {"": {"frame": 42}})
    write(surface, "empty_bench_reference.png")


def open_shelf(art):
    """The substance page pulled down over the bench with its beaker: the shade behind the menu
    dark, the shelf's row at its first bottle (63 pixels apart, 5 above the row), the tab bar on
    the solids, the icon bar and the corner panel's reset button faded out and its label badge
    and settings button hidden while the menu is open, the formula board hidden."""
    surface, ctx = stage()
    drawn_at(ctx, art, DESK, DESK_PLACE)
    drawn_at(ctx, art, VESSEL, BEAKER_PLACE, beaker(BEAKER_PLACE[1]))
    rows = substances()
    shelf = [(SOLID_BOTTLE, i * 63, -5, look) for i, look in enumerate(solid_shelf(rows))]
    controller = dict(CONTROLLER_AT_REST)
    controller.update({
        "iBlack": {"frame": "Sub"},
        "iCreator": {"frame": 3, "x": 0, "y": 80},
        "iCreator.ele": {"x": 100, "y": 140, "children": shelf},
        "iCreator.iTS": {"frame": 2},
        "btnSet": {"alpha": 0},
        "bset.iconLabel": {"visible": False},
        "bset.pRefresh": {"alpha": 0},
        "bset.pMenu": {"visible": False},
    })
    drawn_at(ctx, art, CONTROLLER, (0, 0), controller)
    drawn_at(ctx, art, CORNERS, (0, 0))
    drawn_at(ctx, art, WELCOME, WELCOME_PLACE, {"": {"frame": 42}})
    write(surface, "open_shelf_reference.png")


# The reaction's screen keeps the part of the stage with the formula board and the beaker (the
# test's crop).
REACTION_CROP = (200, 120, 630, 350)
LAYER = 4000


def layer(frame, y, sub_alpha, colour, colour_alpha, height, top_y, pattern=None, surface_y=None, width=0.999466,
          surface_width=0.998932):
    """A layer view of the vessel's stack as its code leaves it: the frame of its state (2 solid,
    3 liquid or dissolved), its place (twips above the stack's foot), its alpha, its colour and
    the colour's alpha (in 256ths), the height its body's middle piece is stretched to, where its
    top piece and surface line stand (twips), its pattern frame, its width's scale."""
    pattern_name = "Sub.SubPt" if frame == 2 else "Sub.SubPtn"
    state = {
        "Sub": {"colour": ((256, 256, 256, sub_alpha), (0, 0, 0, 0))},
        "Sub.SubMuch.bac3": {"matrix": (width, 0, 0, 1, 0, 0)},
        "Sub.SubMuch.bac1": {"matrix": (width, 0, 0, height, 0, -20)},
        "Sub.SubMuch.bac2": {"matrix": (width, 0, 0, 1, 0, top_y)},
        "Sub.SubColor": {"colour": ((0, 0, 0, colour_alpha), ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255, 0))},
        "Sub.Bubble": {"visible": False},
        "Sub.movPre": {"visible": False},
        "Sub.movMist": {"visible": False},
        "Sub.SubSurface": {"visible": False} if surface_y is None
        else {"matrix": (surface_width, 0, 0, 1, 0, surface_y)},
    }
    if isinstance(pattern, tuple):
        state[pattern_name] = {"frame": pattern[0], "colour": ((256, 256, 256, pattern[1]), (0, 0, 0, 0))}
    elif pattern:
        state[pattern_name] = {"frame": pattern}
    return (LAYER, 0, y / 20, {"": {"frame": frame}, **state})


# The beaker's stack a little after the sodium hydroxide went in, from the bottom up: copper
# hydroxide settled as a blue solid, the water over it with the two dissolved salts (sodium
# sulfate, still fading in, and what is left of the copper sulfate) standing in it, the air (a
# gas that draws nothing), and a white solid fading in at the foot.
REACTION_LAYERS = [
    layer(2, 0, 256, 0x3399FF, 256, 3, -80, pattern=1, surface_y=-60),
    layer(3, -60, 256, 0xCCE6FF, 76, 56, -1140, pattern=(1, 76), surface_y=-1120),
    layer(3, -60, 58, 0xFFFFFF, 12, 56, -1140, pattern=2),
    layer(3, -60, 78, 0xFFFFFF, 3, 56, -1140, pattern=1),
    layer(2, 0, 180, 0xFFFFFF, 256, 1, -40, pattern=1, surface_y=-20, width=1, surface_width=1),
]


def slid_in_board(sheet_y, arrow_frame, arrow_turned):
    """The formula board holding the equation (the field sized to its text, 5 pixels taller than
    the text measures; the panel 25 pixels taller than the field and the mask as tall as the
    panel; the bar under the panel), its sheet at the height given (twips), its pull bar shown,
    the bar's arrow on its frame and turned up when the board is fully down."""
    return {
        "movTxt": {"matrix": (1, 0, 0, 1, 0, sheet_y)},
        "movTxt.FmlBoard": {"matrix": (1, 0, 0, 0.433487, 0, 807)},
        "movTxt.FmlMask": {"matrix": (1, 0, 0, 0.439987, 0, 807)},
        "movTxt.movBar": {"matrix": (1, 0, 0, 1, 0, 1687)},
        "movTxt.movBar.Arrow": {"frame": arrow_frame, "matrix": (1, 0, 0, -1 if arrow_turned else 1, 0, 0)},
    }


def reaction(art):
    """The reaction of copper sulfate and sodium hydroxide running in the beaker: its layers as
    above, its smoke faded out (its effect clip on the smoke's frame 88 at 1/256 alpha), the
    formula board slid in with the equation, its arrow on frame 4."""
    surface, ctx = stage()
    drawn_at(ctx, art, DESK, DESK_PLACE)
    running = beaker(BEAKER_PLACE[1])
    running["iD.iSubInst"] = {"children": REACTION_LAYERS}
    running["iD.iEffect"] = {"frame": 88, "colour": ((256, 256, 256, 1), (0, 0, 0, 0))}
    drawn_at(ctx, art, VESSEL, BEAKER_PLACE, running)
    board = slid_in_board(-2443, 4, True)
    drawn_at(ctx, art, FORMULA_BOARD, BOARD_PLACE, board)
    controller = dict(CONTROLLER_AT_REST)
    controller["iCreator"] = {"x": 0, "y": -200}
    drawn_at(ctx, art, CONTROLLER, (0, 0), controller)
    drawn_at(ctx, art, CORNERS, (0, 0))
    drawn_at(ctx, art, WELCOME, WELCOME_PLACE, {"": {"frame": 100}})
    write(surface, "reaction_reference.png", REACTION_CROP)


# The hidden board's screen keeps the top of the stage around the board.
BOARD_CROP = (200, 60, 630, 140)


def board_hidden(art):
    """360 frames after the reaction's news the board has slid back up to its hidden place
    (-170.15), out of its window; its pull bar, its arrow on frame 2, hangs below the edge."""
    surface, ctx = stage()
    drawn_at(ctx, art, DESK, DESK_PLACE)
    drawn_at(ctx, art, FORMULA_BOARD, BOARD_PLACE, slid_in_board(-3403, 2, False))
    controller = dict(CONTROLLER_AT_REST)
    controller["iCreator"] = {"x": 0, "y": -200}
    drawn_at(ctx, art, CONTROLLER, (0, 0), controller)
    drawn_at(ctx, art, CORNERS, (0, 0))
    write(surface, "board_hidden_reference.png", BOARD_CROP)


def main():
    art = Art(MAIN, DEVICE_GRID)
    empty_bench(art)
    open_shelf(art)
    reaction(art)
    board_hidden(art)


if __name__ == "__main__":
    main()
