#!/usr/bin/env python3
"""A small model of the vessel physics, written from the formulas alone, that computes the
expected tables of the physics tests (physics_expected.txt beside this file).

    python3 physics_model.py > physics_expected.txt

It reads the fixture substances (fixtures/physics.csv) and runs each scenario step by step:
heat exchange between touching portions (with the overshoot limit, the other portion
losing what this one gains), heating toward a target from below, boiling with its vapour put on top (never more mass
than a portion holds changing state),
melting, dissolving to saturation and the pH of solutions. Standard library only.
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def number(cell):
    cell = cell.strip()
    if cell == "":
        return 0.0
    return float(int(cell, 16)) if cell.lower().startswith("0x") else float(cell)


def load():
    with open(os.path.join(HERE, "fixtures", "physics.csv"), newline="") as f:
        rows = list(csv.reader(f))[1:]
    db = {}
    for r in rows:
        db[r[0]] = {
            "mm": number(r[10]), "solu": number(r[11]), "mp": number(r[12]), "bp": number(r[13]),
            "hc": number(r[14]), "hd": number(r[29]),
            "ds": {s: number(r[6 + s]) for s in (1, 2, 3) if r[6 + s]},
            "MH": number(r[32]) if r[32] else 0.0, "KOH": number(r[31]) if r[31] else 0.0,
        }
    return db


DB = load()
SPEED = 1.0
FILTER = 1e-05


class Domain:
    def __init__(self):
        self.serial = 0

    def make(self, name, mass, temp):
        m = Matter(name, mass, temp, str(self.serial))
        self.serial += 1
        return m


class Matter:
    def __init__(self, name, mass, temp, sign):
        r = DB[name]
        self.name, self.mass, self.temp, self.sign = name, mass, temp, sign
        self.bp, self.mp, self.mm, self.hc, self.solu = r["bp"], r["mp"], r["mm"], r["hc"], r["solu"]
        self.disheat = r["hd"] if self.solu > 0 else 0.0
        self.MH, self.KOH = r["MH"], r["KOH"]
        self.life, self.solved, self.power, self.number, self.depth = True, False, 0.0, 0, 0
        self.state = self.state_init = 0
        self.appx = 1e-07
        self.mol = 0.0
        self.hr = 0.001
        self.init_state()
        self.reatt()

    def init_state(self):
        s = self.state
        if self.temp > self.bp:
            s = 3
        elif self.mp < self.temp < self.bp:
            s = 2
        elif self.temp < self.mp:
            s = 1
        self.state = self.state_init = s
        if self.solved:
            self.state = 4

    def reatt(self):
        ds = DB[self.name]["ds"]
        self.density = ds.get(self.state, {1: 1.5, 2: 1.1, 3: 0.001, 4: 1.1}.get(self.state, 1.0))
        self.vol = self.mass / self.density

    def flow(self, value, kind, group=None):
        if self.life:
            if kind == "mass":
                self.mass += self.mm * value / 1000
            elif kind == "vol":
                self.mass = max(0.0, self.mass - self.density * value)
            elif kind == "eng":
                rise = value * 1000 / (max(self.mass, 1.0) * self.hc)
                self.power = value
                if self.state == 2 and self.power > 0.1 and group is not None:
                    self.evaporate(self.power / 1000, group)
                self.temp += rise
            elif kind == "solu":
                self.solved = bool(value)
                self.init_state()
        self.reatt()

    def evaporate(self, amount, group):
        b = SPEED * amount
        self.mass -= b
        for o in group.stack:
            if o.state == 3 and o.name == self.name:
                o.mass += b
                return
        group.add(group.domain.make(self.name, b, self.bp + 1), self.number)

    def preflow(self, amount, kind, other, group, target=0.0):
        e = SPEED * amount
        if kind == "eng":
            g = 1000 * e
            a = g / (other.mass * other.hc)
            h = max(self.mass, 0.1)
            t1 = g / (h * self.hc) + self.temp
            t2 = other.temp - a
            over = t2 < t1 if e > 0 else t1 < t2
            q = e
            if over:
                mine, theirs = h * self.hc, other.mass * other.hc
                q = (other.temp - self.temp) / 1000 * (mine * theirs) / (mine + theirs)
            self.flow(q, "eng", group)
        elif kind == "heat":
            m = max(self.mass, 1.0)
            heating = e * 10 if self.state == 3 else e
            v = self.temp + 1000 * heating / (m * self.hc)
            over = target < v if e > 0 else v < target
            if over:
                self.temp = target
            else:
                self.flow(heating, "eng", group)

    def transform(self, own_place, to_state, group):
        # No more than the portion holds changes state.
        d = min(abs(self.power) * 0.02 * SPEED, max(self.mass, 0.0))
        self.mass -= d
        for o in group.stack:
            if o.name == self.name and o.state == to_state:
                o.mass += d
                return
        made = group.domain.make(self.name, d, self.temp)
        group.add(made, self.number if own_place else max(0, self.number - 1))
        self.power = 0.0

    def set_state(self, group):
        if self.solved or not self.life:
            return
        if self.temp > self.bp:
            if self.state_init != 3:
                self.transform(False, 3, group)
                self.temp = self.bp
        elif self.mp < self.temp < self.bp:
            if self.state_init == 3:
                self.transform(True, 2, group)
                self.temp = self.bp
            elif self.state_init == 1:
                self.transform(False, 2, group)
                self.temp = self.mp
        elif self.temp < self.mp:
            if self.state_init != 1:
                self.transform(False, 1, group)
                self.temp = self.mp

    def exist(self, group):
        if self.life and ((self.mass <= self.appx and self.state != 3) or (self.mass <= 0 and self.state == 3)):
            self.life, self.mass = False, 0.0
        self.set_state(group)
        self.reatt()
        self.appx = FILTER
        if self.state == 4:
            self.mol = self.mass / self.mm / (group.sol_vol() / 1000)
        if self.temp < -273:
            self.temp = -273


class Group:
    def __init__(self, domain):
        self.domain, self.stack, self.pending, self.appx = domain, [], [], 0.001

    def add(self, m, position):
        self.pending.append((position, m))

    def water(self):
        return next((p for p in self.stack if p.name == "H2O" and p.state == 2), None)

    def sol_vol(self):
        return sum(p.vol for p in self.stack if p.state == 4 or (p.name == "H2O" and p.state == 2))

    def soluble_mass(self, p):
        return sum(o.mass for o in self.stack if o.state == 4 and o.name == p.name)

    def dissolve(self, p):
        w = self.water()
        k = w.mass / 100 * p.solu
        s = self.soluble_mass(p)
        if not s < k - self.appx:
            return
        if p.mass >= k - self.appx - s:
            g = k - self.appx - s
            p.mass -= g
        else:
            g, p.mass = p.mass, 0.0
        made = self.domain.make(p.name, g, p.temp)
        w.flow(p.disheat, "eng", self)
        made.flow(p.disheat, "eng", self)
        made.flow(True, "solu", self)
        self.add(made, w.number)

    def dilute(self, p):
        w = self.water()
        if w is None:
            made = self.domain.make(p.name, p.mass, p.temp)
            made.flow(False, "solu", self)
            p.mass = 0.0
            self.add(made, p.number)
            return
        limit = w.mass / 100 * p.solu
        if p.mass > limit + self.appx:
            made = self.domain.make(p.name, p.mass - limit, p.temp)
            p.mass = limit
            made.flow(False, "solu", self)
            self.add(made, w.number)

    def scan(self):
        for i, a in enumerate(self.stack):
            if a.state == 4:
                self.dilute(a)
            for b in self.stack[i + 1:]:
                if abs(b.depth - a.depth) > 1 or not (a.mass > 0 and b.mass > 0):
                    continue
                if b.name == "H2O" and b.state == 2:
                    if a.state != 4 and a.solu > 0:
                        self.dissolve(a)
                elif a.name == "H2O" and a.state == 2 and b.state != 4 and b.solu > 0:
                    self.dissolve(b)
                if a.temp != b.temp and a.mass * b.mass > 0:
                    qa = (b.temp - a.temp) * b.hr * SPEED
                    qb = (a.temp - b.temp) * a.hr * SPEED
                    a.preflow(qa, "eng", b, self)
                    b.preflow(qb, "eng", a, self)

    def merge(self):
        i = 0
        while i < len(self.stack) - 1:
            a, b = self.stack[i], self.stack[i + 1]
            if (a.name, a.state) != (b.name, b.state):
                i += 1
                continue
            keep_a = a.sign < b.sign
            survivor = a if keep_a else b
            survivor.mass = a.mass + b.mass
            survivor.temp = (a.temp + b.temp) * 0.5
            del self.stack[i + 1 if keep_a else i]
        i = 0
        while i < len(self.stack):
            if self.stack[i].mass <= 0:
                del self.stack[i]
            i += 1

    def set_depth(self):
        depth, previous, w = -1, None, self.water()
        for p in self.stack:
            if p.state != 4:
                if p.state == 2 or p.state != previous:
                    depth += 1
                p.depth = depth
                previous = p.state
        # dissolved portions take the depth the walk gave their water
        if w is not None:
            for p in self.stack:
                if p.state == 4:
                    p.depth = w.depth

    def queue(self):
        n = len(self.stack)
        for a in range(n - 1):
            for c in range(a + 1, n):
                if self.stack[c].density < self.stack[a].density:
                    self.stack[a], self.stack[c] = self.stack[c], self.stack[a]
                    if self.stack[c].state != 4:
                        break

    def step(self):
        self.scan()
        for position, m in self.pending:
            if position >= 0:
                self.stack.insert(min(int(position), len(self.stack)), m)
        self.pending = []
        self.merge()
        self.set_depth()
        self.queue()
        self.merge()
        for k, p in enumerate(self.stack):
            p.number = k
            p.exist(self)

    def heat(self, temperature, depth):
        if depth == "bottom":
            depth = max([0] + [x.depth for x in self.stack])
        p = next((x for x in self.stack if x.depth == depth), None)
        if p is not None:
            p.preflow((temperature - p.temp) * 0.1, "heat", None, self, temperature)

    def ph(self):
        total, counted = 0.0, False
        for p in self.stack:
            if p.state != 4:
                continue
            if p.KOH:
                total += 14 + math.log10(math.sqrt(p.mol * p.KOH))
            elif p.MH:
                total -= math.log10(p.mol * p.MH)
            else:
                continue
            counted = True
        return total if counted else 7.0


def fmt(v):
    return "%.9g" % v


def scenario(name, portions, steps, every, heat=None, show=("mass", "temp")):
    d = Domain()
    g = Group(d)
    for (n, mass, temp, solved) in portions:
        m = d.make(n, mass, temp)
        if solved:
            m.flow(True, "solu", g)
        g.add(m, len(portions))
    lines = []
    for step in range(1, steps + 1):
        if heat:
            g.heat(heat[0], heat[1])
        g.step()
        if step % every == 0:
            cells = []
            for p in g.stack:
                cells.append("%s_%d:%s" % (p.name, p.state, ",".join(fmt(getattr(p, f)) for f in show)))
            lines.append("%s %d ph=%s %s" % (name, step, fmt(g.ph()), " ".join(cells)))
    return lines


def main():
    out = []
    out += scenario("exchange", [("H2O", 100, 80, False), ("Oil", 50, 20, False)], 60, 20)
    out += scenario("heat", [("H2O", 1000, 20, False)], 30, 10, heat=(80, "bottom"))
    out += scenario("boil", [("H2O", 1000, 95, False)], 40, 10, heat=(300, "bottom"))
    out += scenario("melt", [("Wax", 1000, 20, False)], 40, 10, heat=(200, "bottom"))
    out += scenario("dissolve", [("H2O", 100, 25, False), ("Salt", 50, 25, False)], 3, 1)
    out += scenario("acid", [("H2O", 100, 25, False), ("Acid", 0.3646, 25, True)], 2, 1, show=("mass", "mol"))
    out += scenario("base", [("H2O", 100, 25, False), ("Base", 1.703, 25, True)], 2, 1, show=("mass", "mol"))
    print("\n".join(out))


if __name__ == "__main__":
    main()
