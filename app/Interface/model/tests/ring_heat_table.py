#!/usr/bin/env python3
# Prints the ring readout's table of BoardTests.cpp: the heat a ring at each height gets from a
# lamp (500), the readout's own heater (800) and a burner (1000), rounded half up.
import math

for cap in (500, 800, 1000):
    for y in (-163, -263, -63, -340, -130, -200, -300):
        heat = math.floor(math.exp((-163 - y) ** 2 / -30000) * cap + 0.5)
        print(f"{{ {y}, {cap}, {heat} }},")
