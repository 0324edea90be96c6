#!/usr/bin/env python3
"""Prints the rows of CreateMenuTests' pull table: for each icon-bar button, screen factor and
finger travel since the press, the handle's y, whether the icon bar's alpha is set and to what,
and the menu's y, computed here independently with Python's math.atan."""
import math

ROWS = {  # offset, handle limit, menu cap (before the tools' factor)
    "Equipment": (lambda r: 200, lambda r: -200, 120),
    "Substances": (lambda r: 150, lambda r: -150, 120),
    "Tools": (lambda r: 60 * r, lambda r: -150 * r, 100),
}
TRAVELS = [-300, -100, -1, 0, 1, 60, 150, 200, 279, 280, 281, 330, 400, 600, 5000]


def step(name, r, travel):
    offset, limit, cap = ROWS[name]
    d = travel - offset(r)
    handle = d + offset(r) if d > limit(r) else 0
    alpha = (60 - d) / 260
    if d < 80:
        y = d
    else:
        k = math.atan((d - 80) / 80 + 1) / math.pi * 300 + 80 - 75
        y = k if k < cap else cap
    if name == "Tools":
        y *= r
    return handle, alpha <= 1, alpha, y


for name in ROWS:
    for r in ([1.0, 1.4] if name == "Tools" else [1.0]):
        for travel in TRAVELS:
            handle, dims, alpha, y = step(name, r, travel)
            print("    { MenuPull::%s, %r, %r, %.17g, %s, %.17g, %.17g }," % (
                name, r, float(travel), handle, "true" if dims else "false", alpha, y))
