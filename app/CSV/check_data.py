#!/usr/bin/env python3
"""Checks the laboratory's data files against chemistry.

    python3 app/CSV/check_data.py [folder]

Every formula parses; every reaction balances element by element; molar masses match the
standard atomic weights within 0.5 %; melting points lie below boiling points; densities,
colours and opacities lie in physical ranges; every name a reaction uses has a substance;
reaction keys follow the lookup's order of states; effects are ones the vessels know; each
reaction's kind (synthesis, decomposition, single or double replacement) is the one its
reactants and products make.
Prints each fault and exits 1 when there is one. Standard library only.
"""
import csv
import os
import re
import sys

# Standard atomic weights (abridged, conventional values).
ATOMIC_WEIGHTS = {
    "H": 1.008, "He": 4.0026, "Li": 6.94, "C": 12.011, "N": 14.007, "O": 15.999, "F": 18.998,
    "Na": 22.990, "Mg": 24.305, "Al": 26.982, "Si": 28.085, "P": 30.974, "S": 32.06, "Cl": 35.45,
    "Ar": 39.95, "K": 39.098, "Ca": 40.078, "Mn": 54.938, "Fe": 55.845, "Cu": 63.546, "Zn": 65.38,
    "Br": 79.904, "Ag": 107.868, "I": 126.904, "Ba": 137.327, "Hg": 200.592, "Pb": 207.2,
}
EFFECTS = {"", "EXPLODE2", "EXPLODE3", "BURN1", "BURN2", "BURN3", "E1", "ELE", "BUBBLE"}
# The order in which the lookup arranges a pair: solid, liquid, dissolved, gas.
STATE_RANK = {1: 0, 2: 1, 4: 2, 3: 3}
REQUIRED = ["H2O", "O2", "H2", "CO2"]

TOKEN = re.compile(r"([A-Z][a-z]?|\(|\)|\d+)")


def parse_formula(formula):
    """Element counts of a formula with parentheses; raises ValueError on anything else."""
    tokens = TOKEN.findall(formula)
    if "".join(tokens) != formula or not formula:
        raise ValueError("unreadable formula %r" % formula)
    stack = [{}]
    i = 0
    while i < len(tokens):
        t = tokens[i]
        i += 1
        count = 1
        if i < len(tokens) and tokens[i].isdigit():
            count = int(tokens[i])
            i += 1
        if t == "(":
            if count != 1:
                raise ValueError("number after an opening bracket in %r" % formula)
            stack.append({})
        elif t == ")":
            if len(stack) == 1:
                raise ValueError("unbalanced bracket in %r" % formula)
            group = stack.pop()
            for element, n in group.items():
                stack[-1][element] = stack[-1].get(element, 0) + n * count
        elif t.isdigit():
            raise ValueError("misplaced number in %r" % formula)
        else:
            if t not in ATOMIC_WEIGHTS:
                raise ValueError("unknown element %s in %r" % (t, formula))
            stack[-1][t] = stack[-1].get(t, 0) + count
    if len(stack) != 1:
        raise ValueError("unbalanced bracket in %r" % formula)
    return stack[0]


def molar_mass(counts):
    return sum(ATOMIC_WEIGHTS[e] * n for e, n in counts.items())


def records(path):
    with open(path, newline="") as f:
        rows = [r for r in csv.reader(f) if any(cell.strip(" \t,") for cell in r)]
    return rows[1:]


def number(cell):
    cell = cell.strip()
    if cell == "":
        return 0.0
    return float(int(cell, 16)) if cell.lower().startswith("0x") else float(cell)


def read_window(cell):
    """The temperature window low-high, each bound with its own optional minus sign."""
    match = re.fullmatch(r"\s*(-?[^-]+)-(-?[^-]+)\s*", cell)
    if not match:
        raise ValueError("unreadable temperature window %r" % cell)
    return float(match.group(1)), float(match.group(2))


# The kinds of reaction a record may name in its last column, as the achievements count them:
# "s" synthesis (several reactants make one product), "d" decomposition (one reactant makes
# several), "sr" single replacement (an element takes the place of another in a compound),
# "dr" double replacement (two compounds exchange their parts, precipitations and
# neutralisations among them, whatever gas or water the exchange releases); empty for the rest
# (combustions, redox reactions that fit none of the four).
KINDS = {"", "s", "d", "sr", "dr"}


def is_element(formula):
    return len(parse_formula(formula)) == 1


def kind_of(reactants, products):
    """The kind of a reaction by the classes of its reactants and products."""
    if len(reactants) == 1 and len(products) >= 2:
        return "d"
    if len(reactants) >= 2 and len(products) == 1:
        return "s"
    if len(reactants) == 2 and len(products) >= 2:
        elements_in = sum(is_element(n) for n in reactants)
        elements_out = sum(is_element(n) for n in products)
        if elements_in == 1 and elements_out == 1 and len(products) == 2:
            return "sr"
        if elements_in == 0 and elements_out == 0:
            return "dr"
    return ""


def check(folder):
    faults = []
    substances = {}
    for name in ("cdb.csv", "odb.csv"):
        for row in records(os.path.join(folder, name)):
            where = "%s: %s" % (name, row[0])
            # A solution's bottle ("HCl(aq)") pours its solute, the substance its name column
            # names; its liquid density is the solute's mass in a millilitre (its concentration).
            solution = row[0].endswith("(aq)")
            if solution and (row[1] != "Solution" or row[5] != row[0][:-4]):
                faults.append("%s: a solution's bottle is of type Solution and names its solute %s" % (where, row[0][:-4]))
            try:
                counts = parse_formula(row[0][:-4] if solution else row[0])
            except ValueError as error:
                faults.append("%s: %s" % (where, error))
                continue
            mm, solu, mp, bp = (number(row[i]) for i in (10, 11, 12, 13))
            expected = molar_mass(counts)
            if abs(mm - expected) / expected > 0.005:
                faults.append("%s: molar mass %g, the atomic weights give %.3f" % (where, mm, expected))
            if not mp < bp:
                faults.append("%s: melting point %g is not below boiling point %g" % (where, mp, bp))
            if mp < -273.15 or bp < -273.15:
                faults.append("%s: a temperature below absolute zero" % where)
            for column, state in ((7, 1), (8, 2), (9, 3)):
                if row[column] == "":
                    continue
                d = number(row[column])
                low, high = (1e-5, 0.01) if state == 3 else (0.05, 2) if solution else (0.3, 25)
                if not low <= d <= high:
                    faults.append("%s: density %g out of range for state %d" % (where, d, state))
            if not 0 <= solu <= 1000:
                faults.append("%s: solubility %g out of range" % (where, solu))
            if number(row[14]) <= 0:
                faults.append("%s: heat capacity must be positive" % where)
            for column in (15, 17, 19, 21):
                if row[column] and not 0 <= number(row[column]) <= 0xFFFFFF:
                    faults.append("%s: colour %s out of range" % (where, row[column]))
            for column in (16, 18, 20, 22):
                if row[column] and not 0 <= number(row[column]) <= 1:
                    faults.append("%s: opacity %s out of range" % (where, row[column]))
            if len([c for c in row[30:34] if c]) > 1:
                faults.append("%s: more than one acid or base value" % where)
            substances[row[0]] = row
    for key, row in substances.items():
        if key.endswith("(aq)") and row[5] not in substances:
            faults.append("cdb.csv: %s: its solute %s is no substance" % (key, row[5]))
    for name in REQUIRED:
        if name not in substances:
            faults.append("substance %s is missing" % name)

    reactions = 0
    for name in ("rdb.csv", "ordb.csv"):
        for row in records(os.path.join(folder, name)):
            reactions += 1
            where = "%s: %s" % (name, row[0])
            reactants, products = row[2].split("-"), row[3].split("-")
            coefficients = [number(c) for c in row[4].split("-")]
            cata = [c for c in row[10].split("-") if c] if len(row) > 10 else []
            expected = len(reactants) + len(products)
            if len(coefficients) not in (expected, expected + 1) or (len(coefficients) > expected and not cata):
                faults.append("%s: %d coefficients for %d substances" % (where, len(coefficients), expected))
                continue
            unknown = [n for n in reactants + products + cata if n not in substances]
            if unknown:
                faults.append("%s: no substance %s" % (where, ", ".join(unknown)))
                continue
            balance = {}
            for names, sign, offset in ((reactants, 1, 0), (products, -1, len(reactants))):
                for i, n in enumerate(names):
                    for element, count in parse_formula(n).items():
                        balance[element] = balance.get(element, 0) + sign * count * coefficients[offset + i]
            unbalanced = {e: v for e, v in balance.items() if abs(v) > 1e-9}
            if unbalanced:
                faults.append("%s: unbalanced %s" % (where, unbalanced))
            states = [int(number(s)) for s in row[6].split("-")]
            if len(states) != len(reactants) or any(s not in STATE_RANK for s in states):
                faults.append("%s: states %s" % (where, row[6]))
                continue
            if len(reactants) == 2:
                (a, sa), (b, sb) = sorted(zip(reactants, states), key=lambda p: (STATE_RANK[p[1]], p[0].encode()))
                if sa == sb:
                    a, b = sorted(reactants, key=lambda n: n.encode())
                key = a + "_" + b
            else:
                key = reactants[0]
            if row[0] != key:
                faults.append("%s: the lookup looks this reaction up as %s" % (where, key))
            if row[5] not in ("Ignite", "Shock"):
                try:
                    low, high = read_window(row[5])
                    if not low < high:
                        faults.append("%s: empty temperature window %s" % (where, row[5]))
                except ValueError as error:
                    faults.append("%s: %s" % (where, error))
            if row[7] not in EFFECTS:
                faults.append("%s: unknown effect %s" % (where, row[7]))
            if float(row[1]) <= 0:
                faults.append("%s: speed must be positive" % where)
            kind = row[11] if len(row) > 11 else ""
            if kind not in KINDS:
                faults.append("%s: unknown kind %s" % (where, kind))
            elif kind != kind_of(reactants, products):
                faults.append("%s: the kind is %r where its reactants and products make it %r"
                              % (where, kind, kind_of(reactants, products)))
    if len(substances) < 80:
        faults.append("only %d substances" % len(substances))
    if reactions < 60:
        faults.append("only %d reactions" % reactions)
    return faults, len(substances), reactions


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    faults, substances, reactions = check(folder)
    for fault in faults:
        print(fault)
    print("%d substances, %d reactions, %d faults" % (substances, reactions, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
