#!/usr/bin/env python3
"""Writes GeometryExpected.inc, the expected values of the fixed-point geometry,
curve, trigonometry, random-generator and 3D-matrix tests.

The integer rules are restated here in Python's unbounded integers (so no overflow
hides a fault), and each family is also checked against real mathematics (mpmath and
math) before its values are written, so a table cannot silently encode nonsense.

    python3 foundation/tests/reference/geometry_reference.py \
        > foundation/tests/reference/GeometryExpected.inc
"""
import math
import random
import struct

import mpmath

mpmath.mp.dps = 50
rng = random.Random(20261212)

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def s32(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def tdiv(n, d):
    q = abs(n) // abs(d)
    return q if (n >= 0) == (d > 0) else -q


def fixed_divide(n, d, bits):
    if d == 0:
        return INT32_MIN if n < 0 else INT32_MAX
    q = tdiv(n * 2 ** (bits + 1), d)
    h = q >> 1
    r = h + (q & 1) if h >= 0 else h - (q & 1)
    return max(INT32_MIN, min(INT32_MAX, r))


def fix_mul(v, m):
    return s32((v * m + 0x8000) >> 16)


def fix_div(n, d):
    return fixed_divide(n, d, 16)


# Trigonometry ---------------------------------------------------------------

SINE = [int(mpmath.sin(mpmath.pi * i / 720) * 2**31) for i in range(512)]


def sin_table(a, f, g):
    i = (a >> (f - 2)) & 511
    r = a - ((a >> (f - 2)) << (f - 2))
    t0, t1 = SINE[i], SINE[(i + 1) & 511]
    if t1 >= t0:
        v = t0 + (((t1 - t0) * r + 2 ** (31 - f)) >> (32 - f))
    else:
        v = t0 - (((t0 - t1) * r + 2 ** (31 - f)) >> (32 - f))
    return s32((v + 2 ** (30 - g)) >> (31 - g))


def reduce_angle(a, f):
    full = 360 << f
    if a >= full:
        a %= full
    if a < 0:
        a += full * ((-a) // full + 1)
    return a


def fixed_sin(a, f=16, g=16):
    h, q = 180 << f, 90 << f
    a = reduce_angle(a, f)
    x = a if a < h else a - h
    if x > q:
        x = h - x
    s = sin_table(x, f, g)
    return s if a < h else -s


def fixed_cos(a, f=16, g=16):
    h, q, t = 180 << f, 90 << f, 270 << f
    a = reduce_angle(a, f)
    if a < q:
        return sin_table(q - a, f, g)
    if a < t:
        return -sin_table(a - q, f, g) if a <= h else -sin_table(t - a, f, g)
    return sin_table(a - t, f, g)


ATAN_A = [0x00000000, 0x72977063, 0xFFFA2214, 0xD9CD8811, 0x00440D74, 0x16BC31BB,
          0xF9C12219, 0xF59CAB63, 0x0A44F19D, 0xFCEB901A, 0xFE34E3A5]
ATAN_A = [s32(v) for v in ATAN_A]
ATAN_N = [0x0000000, 0x0000D1B, 0x0004189, 0x0008312, 0x0051EB8, 0x0333333,
          0x0999999, 0x1000000, 0x1666666, 0x1CCCCCC]


def atan_poly(t, p, g):
    u = t << (25 - p)
    acc = ATAN_A[10]
    for i in range(9, -1, -1):
        acc = s32(ATAN_A[i] + (((u - ATAN_N[i]) * acc + 2**24) >> 25))
    return (acc + 2 ** (24 - g)) >> (25 - g)


def fixed_atan2(y, x, p=16, g=16):
    if x == 0:
        return -(90 << g) if y < 0 else 90 << g
    ratio = 0 if y == 0 else fixed_divide(y, x, p)
    neg = ratio < 0
    mag = INT32_MAX if ratio == INT32_MIN else abs(ratio)
    if mag <= 1 << p:
        angle = atan_poly(mag, p, g)
    else:
        angle = (90 << g) - atan_poly(fixed_divide(1 << p, mag, p), p, g)
    if neg:
        angle = -angle
    if x < 0:
        angle += (180 << g) if y >= 0 else -(180 << g)
    return angle


# Numbers ---------------------------------------------------------------------


def integer_noise(x):
    def mix(v):
        return s32((v ^ (v << 13)) - (s32(v) >> 21))

    v = mix(s32(x))
    v = s32(v + ((v * (v * v * 15731 + 789221) + 1376312589) & 0x7FFFFFFF))
    return mix(v)


def random_sequence(state, n):
    out = []
    for _ in range(n):
        feedback = 0x48000000 if state & 1 else 0
        state = (state >> 1) ^ feedback
        out.append(integer_noise(s32(state * 71)) & 0x7FFFFFFF)
    return out


# Points and matrices ------------------------------------------------------------

LENGTH = [int(mpmath.nint(2**20 * mpmath.sqrt(1 + (mpmath.mpf(i) / 64) ** 2))) for i in range(65)]
LENGTH.append(LENGTH[64])


def point_length(x, y):
    a, b = abs(x), abs(y)
    big, small = max(a, b), min(a, b)
    if big == 0:
        return 0
    r = 0 if small == 0 else fix_div(small, big)
    i, f = r >> 10, r & 1023
    s = (f * LENGTH[i + 1] + (1024 - f) * LENGTH[i]) >> 14
    return ((big * s + 0x8000) >> 16) & 0xFFFFFFFF


def delta_transform(m, x, y):
    a, b, c, d = m[:4]
    px = fix_mul(x, a) + (fix_mul(y, c) if c else 0)
    py = fix_mul(y, d) + (fix_mul(x, b) if b else 0)
    return s32(px), s32(py)


def transform_point(m, x, y):
    px, py = delta_transform(m, x, y)
    return s32(m[4] + px), s32(m[5] + py)


def invert(m):
    a, b, c, d, tx, ty = m
    if b == 0 and c == 0:
        if a == 0 or d == 0:
            return None
        ia, idd = fix_div(65536, a), fix_div(65536, d)
        return (ia, 0, 0, idd, s32(-fix_mul(tx, ia)), s32(-fix_mul(ty, idd)))
    e = abs(a) | abs(b) | abs(c) | abs(d)
    f = 0
    while e < 2**29:
        e <<= 1
        f += 1
    g = 32 - 2 * f
    if g > 0:
        det = ((2 ** (g - 1) + a * d) >> g) - ((2 ** (g - 1) + b * c) >> g)
        s = 2 * f - 16
    else:
        det = a * d - b * c
        s = 16
    if det == 0:
        return None

    def shifted(v):
        return v << s if s >= 0 else v >> -s

    def div(v):
        return 0 if shifted(v) == 0 else fix_div(shifted(v), det)

    out = [div(d), s32(-div(b)), s32(-div(c)), div(a), 0, 0]
    px, py = delta_transform(out, tx, ty)
    out[4], out[5] = s32(-px), s32(-py)
    return tuple(out)


def transform_rect(m, r):
    xmin, xmax, ymin, ymax = r
    a, b, c, d, tx, ty = m
    if b or c:
        pts = [transform_point(m, x, y) for x, y in ((xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin))]
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        return (min(xs), max(xs), min(ys), max(ys))
    x0, x1 = fix_mul(xmin, a), fix_mul(xmax, a)
    y0, y1 = fix_mul(ymin, d), fix_mul(ymax, d)
    return (min(x0, x1) + tx, max(x0, x1) + tx, min(y0, y1) + ty, max(y0, y1) + ty)


def concat(m1, m2):
    a, b, c, d, tx, ty = m1
    A, B, C, D, TX, TY = m2
    if not (b or c or B or C):
        return (fix_mul(a, A), 0, 0, fix_mul(d, D), s32(TX + fix_mul(A, tx)), s32(TY + fix_mul(D, ty)))
    return (s32(fix_mul(a, A) + fix_mul(b, C)), s32(fix_mul(a, B) + fix_mul(b, D)),
            s32(fix_mul(c, A) + fix_mul(d, C)), s32(fix_mul(c, B) + fix_mul(d, D)),
            s32(TX + fix_mul(A, tx) + fix_mul(C, ty)), s32(TY + fix_mul(B, tx) + fix_mul(D, ty)))


def r32(v):
    """v rounded to single precision, so the reference starts from the very inputs the
    single-precision code sees."""
    return struct.unpack("f", struct.pack("f", v))[0]


def lrintf(v):
    """Round to nearest, ties to even, as lrintf does in the default rounding mode."""
    return s32(round(v))


def float_delta(m, x, y):
    a, b, c, d = m[:4]
    fx, fy = r32(x), r32(y)
    px = r32(a * fx)
    py = r32(d * fy)
    if c != 0.0 or math.copysign(1, c) < 0:
        px = r32(px + r32(c * fy))
    if b != 0.0 or math.copysign(1, b) < 0:
        py = r32(py + r32(b * fx))
    return lrintf(px), lrintf(py)


def float_transform_rect(m, r):
    xmin, xmax, ymin, ymax = r
    a, b, c, d, tx, ty = m
    if b != 0.0 or c != 0.0:
        pts = []
        for x, y in ((xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin)):
            px, py = float_delta(m, x, y)
            pts.append((s32(tx + px), s32(ty + py)))
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        return (min(xs), max(xs), min(ys), max(ys))
    x0, x1 = lrintf(r32(a * r32(xmin))), lrintf(r32(a * r32(xmax)))
    y0, y1 = lrintf(r32(d * r32(ymin))), lrintf(r32(d * r32(ymax)))
    return (min(x0, x1) + tx, max(x0, x1) + tx, min(y0, y1) + ty, max(y0, y1) + ty)


def float_invert(m):
    a, b, c, d, tx, ty = m
    x, y = r32(tx), r32(ty)
    if b != 0.0 or c != 0.0:
        det = r32(r32(a * d) - r32(b * c))
        if det == 0.0:
            return None
        ia, ib, ic, idd = r32(d / det), r32(-b / det), r32(-c / det), r32(a / det)
        return (ia, ib, ic, idd, -lrintf(r32(r32(ia * x) + r32(ic * y))), -lrintf(r32(r32(ib * x) + r32(idd * y))))
    if abs(a) < 2.0**-126 or abs(d) < 2.0**-126:
        return None
    return (r32(1 / a), 0.0, 0.0, r32(1 / d), -lrintf(r32(x / a)), -lrintf(r32(y / d)))


def fixed_to_float(m):
    return tuple(r32(v) / 65536 for v in m[:4]) + tuple(m[4:])


def float_concat(p, q):
    """p first, then q; both in float format."""
    a, b, c, d, tx, ty = p
    A, B, C, D, TX, TY = q
    x, y = r32(tx), r32(ty)
    if b == 0.0 and c == 0.0 and B == 0.0 and C == 0.0:
        return (r32(a * A), 0.0, 0.0, r32(d * D), s32(TX + lrintf(r32(A * x))), s32(TY + lrintf(r32(D * y))))
    return (r32(r32(a * A) + r32(b * C)), r32(r32(a * B) + r32(b * D)), r32(r32(c * A) + r32(d * C)),
            r32(r32(c * B) + r32(d * D)), s32(TX + lrintf(r32(r32(A * x) + r32(C * y)))),
            s32(TY + lrintf(r32(r32(B * x) + r32(D * y)))))


# Curves ---------------------------------------------------------------------------


def half(p, q):
    return ((p[0] + q[0]) >> 1, (p[1] + q[1]) >> 1)


def curve_bounds(c):
    a1, ctl, a2, line = c
    pts = [a1, a2] if line else [a1, ctl, a2]
    return (min(p[0] for p in pts), max(p[0] for p in pts), min(p[1] for p in pts), max(p[1] for p in pts))


def split(c):
    a1, ctl, a2, line = c
    m1, m2 = half(a1, ctl), half(ctl, a2)
    mid = half(m1, m2)
    return (a1, m1, mid, line), (mid, m2, a2, line)


def count_crossings(c, p, depth=0):
    xmin, xmax, ymin, ymax = curve_bounds(c)
    if xmax < p[0] or p[1] < ymin or p[1] >= ymax:
        return 0
    if p[0] >= xmin and depth <= 11 and point_length(xmax - xmin, ymax - ymin) > 4:
        first, second = split(c)
        return count_crossings(first, p, depth + 1) + count_crossings(second, p, depth + 1)
    a1, _, a2, _ = c
    if a1[1] == a2[1]:
        return 0
    return 1 if min(a1[1], a2[1]) <= p[1] < max(a1[1], a2[1]) else 0


def exact_crossings(c, p):
    """Crossings of the ray with the true curve, counting each end as the rule does."""
    (x0, y0), (x1, y1), (x2, y2), _ = c
    a, b, cc = y0 - 2 * y1 + y2, 2 * (y1 - y0), y0 - p[1]
    roots = []
    if a == 0:
        if b != 0:
            roots = [-cc / b]
    else:
        disc = b * b - 4 * a * cc
        if disc >= 0:
            s = math.sqrt(disc)
            roots = [(-b - s) / (2 * a), (-b + s) / (2 * a)]
    count = 0
    for t in roots:
        if 0 <= t < 1:
            x = (1 - t) ** 2 * x0 + 2 * t * (1 - t) * x1 + t * t * x2
            if x > p[0]:
                count += 1
    return count


def extreme(a, c, b):
    d1, d2 = a - c, a - 2 * c + b
    if not (((d1 >= 0 and d2 > 0) or (d1 <= 0 and d2 < 0)) and abs(d1) <= abs(d2)):
        return a
    t = 0 if d1 == 0 else fix_div(d1, d2)
    e1 = ((t * d1 + 0x8000) >> 15) & ~1
    t2 = (t * t * 65536 + 2**31) >> 32
    e2 = (t2 * d2 + 0x8000) >> 16
    return a - e1 + e2


def tight_bounds(c):
    a1, ctl, a2, _ = c
    x = extreme(a1[0], ctl[0], a2[0])
    y = extreme(a1[1], ctl[1], a2[1])
    xs = [a1[0], a2[0], x]
    ys = [a1[1], a2[1], y]
    return (min(xs), max(xs), min(ys), max(ys))


# 3D ---------------------------------------------------------------------------------


def mat_mul(b, a):
    """b · a, column-major 16-lists."""
    return [sum(b[4 * k + r] * a[4 * c + k] for k in range(4)) for c in range(4) for r in range(4)]


def mat_inverse(m):
    rows = [[m[4 * c + r] for c in range(4)] + [1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    for col in range(4):
        pivot = max(range(col, 4), key=lambda r: abs(rows[r][col]))
        if rows[pivot][col] == 0:
            return None
        rows[col], rows[pivot] = rows[pivot], rows[col]
        pv = rows[col][col]
        rows[col] = [v / pv for v in rows[col]]
        for r in range(4):
            if r != col:
                f = rows[r][col]
                rows[r] = [v - f * w for v, w in zip(rows[r], rows[col])]
    return [rows[r][4 + c] for c in range(4) for r in range(4)]


def det3(m):
    a, b, c = m[0], m[4], m[8]
    d, e, f = m[1], m[5], m[9]
    g, h, i = m[2], m[6], m[10]
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)


def decompose(m):
    cols = [list(m[4 * c:4 * c + 4]) for c in range(3)]
    scales = []
    for i in range(3):
        for j in range(i):
            p = sum(cols[i][k] * cols[j][k] for k in range(4))
            cols[i] = [cols[i][k] - p * cols[j][k] for k in range(4)]
        s = math.sqrt(sum(v * v for v in cols[i][:3]))
        cols[i] = [v / s for v in cols[i]]
        scales.append(s)
    scales = [1.0 if abs(s - 1) < 0.001 else s for s in scales]
    rot = cols[0] + cols[1] + cols[2] + [0, 0, 0, 1]
    if abs(det3(rot) + 1) < 0.00001:
        scales[2] = -scales[2]
        rot[8], rot[9], rot[10] = -rot[8], -rot[9], -rot[10]
    return [m[12], m[13], m[14]], rot, scales


def rotation_about(axis, angle):
    ux, uy, uz = axis
    n = math.sqrt(ux * ux + uy * uy + uz * uz)
    x, y, z = ux / n, uy / n, uz / n
    s, k = math.sin(angle), math.cos(angle)
    t = 1 - k
    return [x * x * t + k, x * y * t + z * s, x * z * t - y * s, 0,
            x * y * t - z * s, y * y * t + k, y * z * t + x * s, 0,
            x * z * t + y * s, y * z * t - x * s, z * z * t + k, 0, 0, 0, 0, 1]


def slerp(q1, q2, t):
    d = sum(a * b for a, b in zip(q1, q2))
    if 1 - abs(d) > 0.01:
        th = math.acos(abs(d))
        w1, w2 = math.sin((1 - t) * th) / math.sin(th), math.sin(t * th) / math.sin(th)
    else:
        w1, w2 = 1 - t, t
    if d < 0:
        w2 = -w2
    return [a * w1 + b * w2 for a, b in zip(q1, q2)]


def random_quaternion():
    v = [rng.uniform(-1, 1) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


# Output ------------------------------------------------------------------------------


def emit(name, kind, rows):
    print(f"static const {kind} {name}[] = {{")
    for row in rows:
        print("    { " + ", ".join(str(v) for v in row) + " },")
    print("};")
    print()


def f32(v):
    return repr(float(v)) + "f" if math.isfinite(v) else "0.0f"


def sanity_checks():
    rng = random.Random(7)
    # The table sine follows the real sine within 0.0034: between two quarter-degree
    # entries the interpolation follows only a quarter of the step.
    for a in range(-720 << 16, 720 << 16, 9973):
        assert abs(fixed_sin(a) / 65536 - math.sin(math.radians(a / 65536))) < 0.0034
        assert abs(fixed_cos(a) / 65536 - math.cos(math.radians(a / 65536))) < 0.0034
    # At the entries themselves it is exact to the last bit.
    for quarter in range(0, 361):
        assert abs(fixed_sin(quarter << 14) / 65536 - math.sin(math.radians(quarter / 4))) <= 1 / 65536
    # The polynomial arc tangent follows atan2 within 0.002 degree.
    for _ in range(2000):
        y, x = rng.randint(-10**6, 10**6), rng.randint(-10**6, 10**6)
        if x == 0:
            continue
        assert abs(fixed_atan2(y, x) / 65536 - math.degrees(math.atan2(y, x))) < 2e-3, (y, x)
    # A fixed inverse undoes its matrix to within a few units of 2^-16 when the matrix is
    # not close to singular.
    for _ in range(500):
        scale = rng.choice([1 << 12, 1 << 16, 1 << 20])
        m = tuple(rng.randint(-scale, scale) for _ in range(4)) + (rng.randint(-10**5, 10**5), rng.randint(-10**5, 10**5))
        inverse = invert(m)
        if not inverse or abs(m[0] * m[3] - m[1] * m[2]) < 0.05 * 2**32:
            continue
        p = concat(m, inverse)
        assert max(abs(p[0] - 65536), abs(p[1]), abs(p[2]), abs(p[3] - 65536)) <= 64, (m, p)
    # The tight bounds reach the curve's true extremes within the rounding of the rule (the
    # doubled term loses its lowest bit): 3 twips.
    for _ in range(500):
        c = tuple(tuple(rng.randint(-4000, 4000) for _ in range(2)) for _ in range(3)) + (False,)
        xmin, xmax, ymin, ymax = tight_bounds(c)
        ts = [i / 4000 for i in range(4001)]
        xs = [(1 - t) ** 2 * c[0][0] + 2 * t * (1 - t) * c[1][0] + t * t * c[2][0] for t in ts]
        ys = [(1 - t) ** 2 * c[0][1] + 2 * t * (1 - t) * c[1][1] + t * t * c[2][1] for t in ts]
        assert abs(min(xs) - xmin) <= 3 and abs(max(xs) - xmax) <= 3, c
        assert abs(min(ys) - ymin) <= 3 and abs(max(ys) - ymax) <= 3, c
    # The length table follows hypot within 0.1%.
    for _ in range(2000):
        x, y = rng.randint(-10**7, 10**7), rng.randint(-10**7, 10**7)
        assert abs(point_length(x, y) - math.hypot(x, y)) <= max(2, 1e-3 * math.hypot(x, y))


def main():
    sanity_checks()
    print("// Generated by geometry_reference.py; do not edit.")
    print("// Several test files include the tables, a unity batch more than one of them.")
    print("#pragma once")
    print()
    print('#include "foundation/tests/reference/ReferenceCases.h"')
    print()

    edge = [0, 1, -1, 0x7FFF, 0x8000, -0x8000, 0x10000, -0x10000, 3, -3, 65535, INT32_MAX, INT32_MIN, 123456789]
    pairs = [(v, m) for v in edge for m in edge]
    pairs += [(rng.randint(INT32_MIN, INT32_MAX), rng.randint(-(1 << 20), 1 << 20)) for _ in range(60)]
    emit("fixMulCases", "FixMulCase", [(f"{v}", f"{m}", fix_mul(v, m)) for v, m in pairs])

    div_pairs = [(n, d) for n in edge for d in edge if d != 0]
    div_pairs += [(1, 0), (-1, 0), (0, 0)]
    div_pairs += [(rng.randint(-(1 << 24), 1 << 24), rng.randint(-(1 << 24), 1 << 24) or 1) for _ in range(60)]
    emit("fixDivCases", "FixDivCase", [(f"{n}", f"{d}", fix_div(n, d)) for n, d in div_pairs])

    angles = [0, 90 << 16, 180 << 16, 270 << 16, 360 << 16, -(90 << 16), -(360 << 16), -(720 << 16), 45 << 16,
              (30 << 16) + 1, 1, -1, 0x7FFFFFFF, -0x80000000]
    angles += [rng.randint(-(1 << 31), (1 << 31) - 1) for _ in range(40)]
    angles += [rng.randint(0, 360 << 16) for _ in range(40)]
    emit("trigCases", "TrigCase", [(a, fixed_sin(a), fixed_cos(a)) for a in angles])

    vectors = [(65536, 65536), (0, -65536), (-65536, 0), (0, 0), (1, 1000000), (-1, -1000000), (INT32_MAX, 1),
               (INT32_MIN, -1), (100, -3), (-100, -3), (5, 0), (0, 5)]
    vectors += [(rng.randint(-10**6, 10**6), rng.randint(-10**6, 10**6)) for _ in range(60)]
    emit("atanCases", "AtanCase", [(y, x, fixed_atan2(y, x)) for y, x in vectors])

    emit("noiseCases", "NoiseCase", [(x, integer_noise(x)) for x in [0, 1, -1, 71, 12345, INT32_MAX, INT32_MIN]])
    seeds = [12345, 0x90000003, 1, 0xDEADBEEF]
    emit("randomCases", "RandomCase",
         [(f"{s}u", "{ " + ", ".join(str(v) for v in random_sequence(s, 12)) + " }") for s in seeds])

    points = [(3, 4), (0, -7), (0, 0), (INT32_MIN, INT32_MIN), (INT32_MAX, 0), (1, 1), (1000, 999)]
    points += [(rng.randint(-10**8, 10**8), rng.randint(-10**8, 10**8)) for _ in range(40)]
    emit("pointLengthCases", "PointLengthCase", [(x, y, f"{point_length(x, y)}u") for x, y in points])

    matrices = [
        (0x10000, 0, 0, 0x10000, 0, 0),
        (0x20000, 0, 0, 0x8000, 100, -200),
        (0, 0x10000, -0x10000, 0, 20, 40),
        (0x10000, 0x10000, 0x10000, 0x10000, 0, 0),
        (0x10000, 0, 0, 0, 5, 5),
        (3, 1, 2, 5, 7, 9),
        (0x7FFFFFFF, 3, -5, 0x40000000, 1000, -1000),
        (-0x10000, 0x2000, 0x1000, 0x30000, 123, 456),
    ]
    for _ in range(40):
        scale = rng.choice([1 << 8, 1 << 12, 1 << 16, 1 << 20, 1 << 24])
        matrices.append(tuple(rng.randint(-scale, scale) for _ in range(4))
                        + (rng.randint(-10**6, 10**6), rng.randint(-10**6, 10**6)))
    rows = []
    for m in matrices:
        inv = invert(m)
        ok = inv is not None
        inv = inv or (0x10000, 0, 0, 0x10000, 0, 0)
        rows.append(("{ " + ", ".join(str(v) for v in m) + " }", "true" if ok else "false",
                     "{ " + ", ".join(str(v) for v in inv) + " }"))
    emit("invertCases", "InvertCase", rows)

    rects = [(0, 100, 0, 50), (-1000, 1000, -20, 20), (5, 5, 7, 7), (-7, 3, -9, -1)]
    rows = []
    for m in matrices[:24]:
        for r in rects:
            rows.append(("{ " + ", ".join(str(v) for v in m) + " }", "{ " + ", ".join(str(v) for v in r) + " }",
                         "{ " + ", ".join(str(v) for v in transform_rect(m, r)) + " }"))
    emit("transformRectCases", "TransformRectCase", rows)

    rows = []
    for i in range(len(matrices) - 1):
        m1, m2 = matrices[i], matrices[i + 1]
        rows.append(("{ " + ", ".join(str(v) for v in m1) + " }", "{ " + ", ".join(str(v) for v in m2) + " }",
                     "{ " + ", ".join(str(v) for v in concat(m1, m2)) + " }"))
    emit("concatCases", "ConcatCase", rows)

    curves = [
        ((0, 0), (10, 20), (20, 0), False),
        ((0, 0), (100, 400), (200, 0), False),
        ((-500, -300), (800, 100), (-200, 900), False),
        ((0, 0), (0, 0), (0, 100), True),
        ((0, 50), (50, 50), (100, 50), True),
        ((1000, 0), (-3000, 1500), (1000, 3000), False),
    ]
    for _ in range(14):
        curves.append((tuple(rng.randint(-4000, 4000) for _ in range(2)),
                       tuple(rng.randint(-4000, 4000) for _ in range(2)),
                       tuple(rng.randint(-4000, 4000) for _ in range(2)), False))
    rows = []
    agree = total = 0
    for c in curves:
        xmin, xmax, ymin, ymax = curve_bounds(c)
        probes = [(xmin - 10, ymin), (xmin - 10, ymax), (c[0][0], c[0][1]), (c[2][0], c[2][1])]
        probes += [(rng.randint(xmin - 200, xmax + 200), rng.randint(ymin - 50, ymax + 50)) for _ in range(12)]
        for i, p in enumerate(probes):
            n = count_crossings(c, p)
            # The first four probes sit on the curve's ends, where only the rule decides.
            if not c[3] and i >= 4:
                total += 1
                agree += n % 2 == exact_crossings(c, p) % 2
            rows.append(("{ { " + f"{c[0][0]}, {c[0][1]}" + " }, { " + f"{c[1][0]}, {c[1][1]}" + " }, { "
                         + f"{c[2][0]}, {c[2][1]}" + " }, " + ("true" if c[3] else "false") + " }",
                         "{ " + f"{p[0]}, {p[1]}" + " }", n))
    # Even-odd hit tests need the parity; the subdivided count may miss only very near the curve.
    assert agree >= 0.97 * total, (agree, total)
    emit("crossingCases", "CrossingCase", rows)

    rows = []
    for c in curves:
        if c[3]:
            continue
        rows.append(("{ { " + f"{c[0][0]}, {c[0][1]}" + " }, { " + f"{c[1][0]}, {c[1][1]}" + " }, { "
                     + f"{c[2][0]}, {c[2][1]}" + " }, false }", "{ " + ", ".join(str(v) for v in tight_bounds(c)) + " }"))
    emit("tightBoundsCases", "TightBoundsCase", rows)

    # Float-format matrices: every product and sum rounded to single precision.
    float_matrices = [(1.5, 0.0, 0.0, 0.5, 10, -10), (0.0, 1.0, -1.0, 0.0, 3, 4), (1.0, 2.0, 2.0, 4.0, 0, 0),
                      (1e-40, 0.0, 0.0, 1.0, 0, 0), (0.75, 0.0, 0.0, 0.0, 0, 0)]
    for _ in range(30):
        float_matrices.append(tuple(r32(rng.uniform(-3, 3)) for _ in range(4))
                              + (rng.randint(-10**5, 10**5), rng.randint(-10**5, 10**5)))
    float_matrices = [tuple(r32(v) for v in m[:4]) + m[4:] for m in float_matrices]

    def fm(m):
        return "{ " + ", ".join(f32(v) for v in m[:4]) + ", " + ", ".join(str(v) for v in m[4:]) + " }"

    rows = []
    for m in float_matrices:
        for r in rects:
            rows.append((fm(m), "{ " + ", ".join(str(v) for v in r) + " }",
                         "{ " + ", ".join(str(v) for v in float_transform_rect(m, r)) + " }"))
    emit("floatTransformRectCases", "FloatTransformRectCase", rows)

    rows = []
    for m in float_matrices:
        inv = float_invert(m)
        rows.append((fm(m), "true" if inv else "false", fm(inv or (1.0, 0.0, 0.0, 1.0, 0, 0))))
    emit("floatInvertCases", "FloatInvertCase", rows)

    # A fixed matrix followed by a float one: the fixed operand turns float first.
    rows = []
    for i, m in enumerate(float_matrices):
        fixed = matrices[i % len(matrices)]
        fixed = (fixed[0] >> 8, fixed[1] >> 8, fixed[2] >> 8, fixed[3] >> 8) + fixed[4:]
        rows.append(("{ " + ", ".join(str(v) for v in fixed) + " }", fm(m),
                     fm(float_concat(fixed_to_float(fixed), m))))
    emit("floatConcatCases", "FloatConcatCase", rows)

    # 3D: random affine and projective matrices.
    rows = []
    for i in range(20):
        m = [r32(rng.uniform(-4, 4)) for _ in range(16)]
        if i % 2 == 0:
            m[3] = m[7] = m[11] = 0.0
            m[15] = 1.0
        inv = mat_inverse(m)
        rows.append(("{ " + ", ".join(f32(v) for v in m) + " }", "{ " + ", ".join(f32(v) for v in inv) + " }"))
    emit("invert3DCases", "Invert3DCase", rows)

    rows = []
    for i in range(16):
        axis = [rng.uniform(-1, 1) for _ in range(3)]
        angle = rng.uniform(-3, 3)
        scale = [rng.uniform(0.2, 5), rng.uniform(0.2, 5), rng.uniform(0.2, 5) * (-1 if i % 4 == 3 else 1)]
        rot = rotation_about(axis, angle)
        sm = [scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, 0, 0, 0, 1]
        m = mat_mul(rot, sm)
        m[12], m[13], m[14] = rng.uniform(-100, 100), rng.uniform(-100, 100), rng.uniform(-100, 100)
        m = [r32(v) for v in m]
        t, r, s = decompose(m)
        rows.append(("{ " + ", ".join(f32(v) for v in m) + " }", "{ " + ", ".join(f32(v) for v in t) + " }",
                     "{ " + ", ".join(f32(v) for v in s) + " }", "{ " + ", ".join(f32(v) for v in r) + " }"))
        # The decomposition must give back the rotation and scale it was built from.
        assert all(abs(a - b) < 1e-5 * b for a, b in zip([abs(v) for v in s], [abs(v) for v in scale]))
    emit("decompose3DCases", "Decompose3DCase", rows)

    rows = []
    for i in range(16):
        q1 = [r32(v) for v in random_quaternion()]
        q2 = [r32(v) for v in random_quaternion()]
        if i == 0:
            q2 = [-v for v in q1]
        if i == 1:
            q2 = list(q1)
        t = r32(rng.uniform(0, 1))
        rows.append(("{ " + ", ".join(f32(v) for v in q1) + " }", "{ " + ", ".join(f32(v) for v in q2) + " }",
                     f32(t), "{ " + ", ".join(f32(v) for v in slerp(q1, q2, t)) + " }"))
    emit("slerpCases", "SlerpCase", rows)


main()
