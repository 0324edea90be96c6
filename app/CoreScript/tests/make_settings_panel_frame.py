#!/usr/bin/python3
"""Draws with cairo the frame of the open settings panel that SettingsPanelTests.cpp compares the
software renderer's with.

The scene: the settings panel's main page (app/timeline/SettingsPanel.mvs, sprite 11000) on the
test movie's stand-in of the lab menu's page (tests/movies/lab_settings_panel.mvs: the board
9020 behind it, on the movie's background), its origin at the middle of the stage, both
switches on (the world's sound and explosions are on at first: their knobs and glows at x 58).
The shapes are drawn as make_bench_frame.py draws the apparatus (its reader and painter); the
buttons show their up state; texts are left out, and the test draws the panel without them.
It writes the board's part of the stage as settings_panel_frame_reference.png.

    /usr/bin/python3 make_settings_panel_frame.py
"""
import os

import cairo

from make_bench_frame import Art, write_crop

HERE = os.path.dirname(os.path.abspath(__file__))
PANEL_ART = os.path.join(HERE, "..", "..", "timeline", "SettingsPanel.mvs")
MOVIE = os.path.join(HERE, "movies", "lab_settings_panel.mvs")
BACKGROUND = (0x10 / 255, 0x16 / 255, 0x1C / 255)
PAGE = (512, 384)
BOARD = 9020
PANEL = 11000
CROP = (192, 164, 640, 440)
SWITCH_ON = {"x": 58, "y": 0}


class PanelArt(Art):
    """The art of several sources together."""

    def __init__(self, *paths):
        super().__init__(paths[0])
        for path in paths[1:]:
            more = Art(path)
            self.shapes.update(more.shapes)
            self.sprites.update(more.sprites)
            self.buttons.update(more.buttons)


def main():
    art = PanelArt(PANEL_ART, MOVIE)
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1024, 768)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*BACKGROUND)
    ctx.paint()
    ctx.scale(1 / 20, 1 / 20)
    ctx.translate(PAGE[0] * 20, PAGE[1] * 20)
    art.draw(ctx, BOARD, {})
    state = {}
    for switch in ("sSound", "sExp"):
        state[f"{switch}.movBall"] = SWITCH_ON
        state[f"{switch}.movBoard"] = SWITCH_ON
    art.draw(ctx, PANEL, state)
    write_crop(surface, CROP, "settings_panel_frame_reference.png")


if __name__ == "__main__":
    main()
