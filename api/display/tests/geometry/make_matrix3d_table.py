#!/usr/bin/python3
"""Writes matrix3d_table.inc: what Matrix3D and Utils3D operations must give, computed with
numpy in double precision (the natives work in single precision; the test compares with a
tolerance). Matrices are listed as rawData: column-major, index = column * 4 + row, points as
column vectors, and append(m) is m . this.

    /usr/bin/python3 make_matrix3d_table.py > matrix3d_table.inc
"""
import math

import numpy as np

rng = np.random.default_rng(20261213)


def raw(m):
    return list(m.flatten(order="F"))


def translation(x, y, z):
    m = np.identity(4)
    m[0:3, 3] = (x, y, z)
    return m


def scaling(x, y, z):
    return np.diag([x, y, z, 1.0])


def rotation(degrees, axis):
    """Right-handed rotation about a unit axis (Rodrigues)."""
    a = math.radians(degrees)
    x, y, z = axis
    c, s, t = math.cos(a), math.sin(a), 1 - math.cos(a)
    m = np.identity(4)
    m[0:3, 0:3] = [
        [t * x * x + c, t * x * y - s * z, t * x * z + s * y],
        [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
        [t * x * z - s * y, t * y * z + s * x, t * z * z + c],
    ]
    return m


def euler(rx, ry, rz):
    """Rz . Ry . Rx, angles in radians."""
    d = math.degrees
    return rotation(d(rz), (0, 0, 1)) @ rotation(d(ry), (0, 1, 0)) @ rotation(d(rx), (1, 0, 0))


def general():
    """A well-conditioned matrix with a projective row."""
    m = rng.uniform(-2, 2, (4, 4))
    m[0:3, 0:3] += np.identity(3) * 3
    m[3] = (0.01, -0.02, 0.03, 1)
    return m


def affine():
    m = general()
    m[3] = (0, 0, 0, 1)
    return m


def quaternion_of(r):
    """Unit quaternion (x, y, z, w) of a rotation matrix."""
    m = r[0:3, 0:3]
    w = math.sqrt(max(0.0, 1 + m[0, 0] + m[1, 1] + m[2, 2])) / 2
    x = math.copysign(math.sqrt(max(0.0, 1 + m[0, 0] - m[1, 1] - m[2, 2])) / 2, m[2, 1] - m[1, 2])
    y = math.copysign(math.sqrt(max(0.0, 1 - m[0, 0] + m[1, 1] - m[2, 2])) / 2, m[0, 2] - m[2, 0])
    z = math.copysign(math.sqrt(max(0.0, 1 - m[0, 0] - m[1, 1] + m[2, 2])) / 2, m[1, 0] - m[0, 1])
    return np.array([x, y, z, w])


def matrix_of_quaternion(q):
    x, y, z, w = q
    m = np.identity(4)
    m[0:3, 0:3] = [
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ]
    return m


def slerp(q1, q2, t):
    dot = float(np.dot(q1, q2))
    if dot < 0:
        q2, dot = -q2, -dot
    if 1 - dot <= 0.01:
        q = q1 + t * (q2 - q1)
        return q / np.linalg.norm(q)
    angle = math.acos(dot)
    return (math.sin((1 - t) * angle) * q1 + math.sin(t * angle) * q2) / math.sin(angle)


rows = []


def row(op, a, b=None, params=(), expected=()):
    rows.append((op, raw(a), raw(b) if b is not None else [0.0] * 16, list(params) + [0.0] * (10 - len(params)),
                 list(expected) + [0.0] * (16 - len(expected)), len(expected)))


for _ in range(3):
    a, b = general(), general()
    a, b = a.astype(np.float32).astype(np.float64), b.astype(np.float32).astype(np.float64)
    row("append", a, b, expected=raw(b @ a))
    row("prepend", a, b, expected=raw(a @ b))
    row("invert", a, expected=raw(np.linalg.inv(a)))
    row("determinant", a, expected=[np.linalg.det(a)])
    v = rng.uniform(-10, 10, 3)
    row("transformVector", a, params=v, expected=list(a @ np.append(v, 1)))
    row("projectVector", a, params=v, expected=list((a @ np.append(v, 1))[0:3] / (a @ np.append(v, 1))[3])
        + [(a @ np.append(v, 1))[3]])

for degrees, axis in ((30, (0, 0, 1)), (-75, (1, 0, 0)), (120, (0, 0.6, 0.8))):
    a = affine().astype(np.float32).astype(np.float64)
    row("appendRotation", a, params=(degrees, *axis), expected=raw(rotation(degrees, axis) @ a))
    pivot = (3, -2, 5)
    about = translation(*pivot) @ rotation(degrees, axis) @ translation(*[-p for p in pivot])
    row("prependRotationPivot", a, params=(degrees, *axis, *pivot), expected=raw(a @ about))

a = affine().astype(np.float32).astype(np.float64)
row("appendScale", a, params=(2, -3, 0.5), expected=raw(scaling(2, -3, 0.5) @ a))
row("prependScale", a, params=(2, -3, 0.5), expected=raw(a @ scaling(2, -3, 0.5)))
row("prependTranslation", a, params=(4, 5, -6), expected=raw(a @ translation(4, 5, -6)))

# Decomposition and recomposition: T . Rz . Ry . Rx . S with positive scales.
for t, angles, s in (((10, -20, 30), (0.3, -0.4, 1.2), (2, 0.5, 3)), ((0, 0, 0), (-1.0, 0.2, -2.5), (1, 1, 1))):
    m = translation(*t) @ euler(*angles) @ scaling(*s)
    row("decompose", m, expected=list(t) + list(angles) + list(s))
    row("recompose", m, params=list(t) + list(angles), expected=raw(m))

# Interpolation of two rigid maps: the quaternions slerped, the translations mixed.
for percent in (0.25, 0.5):
    a = translation(1, 2, 3) @ euler(0.1, 0.2, 0.3)
    b = translation(-4, 6, 8) @ euler(1.0, -0.5, 0.9)
    q = slerp(quaternion_of(a), quaternion_of(b), percent)
    out = matrix_of_quaternion(q)
    out[0:3, 3] = (1 - percent) * a[0:3, 3] + percent * b[0:3, 3]
    row("interpolate", a, b, params=(percent,), expected=raw(out))



def unit(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def facing(position, target, up):
    """The library's point-at of a matrix that is a plain translation: columns side, up and
    the direction from the target to the position, at that position."""
    direction = unit(np.asarray(position) - np.asarray(target))
    side = unit(np.cross(up, direction))
    m = np.identity(4)
    m[0:3, 0] = side
    m[0:3, 1] = np.cross(direction, side)
    m[0:3, 2] = direction
    m[0:3, 3] = position
    return m


def rotation_quaternion(r):
    """Unit quaternion (x, y, z, w) of a rotation matrix: the eigenvector of the largest
    eigenvalue of the symmetric 4 x 4 form, good at every angle."""
    m = r[0:3, 0:3]
    k = np.array([
        [m[0, 0] - m[1, 1] - m[2, 2], m[1, 0] + m[0, 1], m[2, 0] + m[0, 2], m[2, 1] - m[1, 2]],
        [m[1, 0] + m[0, 1], m[1, 1] - m[0, 0] - m[2, 2], m[2, 1] + m[1, 2], m[0, 2] - m[2, 0]],
        [m[2, 0] + m[0, 2], m[2, 1] + m[1, 2], m[2, 2] - m[0, 0] - m[1, 1], m[1, 0] - m[0, 1]],
        [m[2, 1] - m[1, 2], m[0, 2] - m[2, 0], m[1, 0] - m[0, 1], m[0, 0] + m[1, 1] + m[2, 2]],
    ]) / 3
    values, vectors = np.linalg.eigh(k)
    return vectors[:, np.argmax(values)]


# Utils3D.pointTowards: the facing toward the target (world up (0, -1, 0)) with the object's
# own axis and up turned onto it, reached by percent from the given rigid matrix.
for percent, target, at, up in ((1, (10, -4, 7), (0, 1, 0), (0, 0, 1)),
                                (0.5, (-3, 8, 2), (0, 1, 0), (0, 0, 1)),
                                (0.25, (5, 5, -9), (1, 0, 0), (0, 1, 0)),
                                (0.75, (0, -6, 4), (0, 0.6, 0.8), (1, 0, 0))):
    start = translation(1, 2, 3) @ euler(0.4, -0.3, 0.9)
    aim = facing(start[0:3, 3], target, (0, -1, 0)) @ facing((0, 0, 0), at, up).T
    q = slerp(rotation_quaternion(start), rotation_quaternion(aim), percent)
    out = matrix_of_quaternion(q)
    out[0:3, 3] = start[0:3, 3]
    row("pointTowards", start, params=(percent, *target, *at, *up), expected=raw(out))


# PerspectiveProjection.toMatrix3D: the perspective of a 500-pixel viewport (factor 4, half
# sizes 1000 sub-pixels), the centre's offset from the middle moved in half-size units, the
# half-size scale, then sub-pixels to pixels.
for degrees, cx, cy in ((55, 250, 250), (90, 100, 400), (10, 250, -50)):
    half, factor = 1000.0, 4.0
    f = 1 / math.tan(math.radians(degrees) / 2)
    perspective = np.zeros((4, 4))
    perspective[0, 0] = f
    perspective[1, 1] = f
    perspective[2, 2] = 1
    perspective[3, 2] = 1
    shift = translation((cx * factor - half) / half, (cy * factor - half) / half, 0)
    out = scaling(1 / factor, 1 / factor, 1) @ scaling(half, half, 1) @ shift @ perspective
    row("toMatrix3D", np.identity(4), params=(degrees, cx, cy), expected=raw(out))

print("// Written by make_matrix3d_table.py with numpy; do not edit.")
print("// op, a (rawData), b (rawData), parameters, expected values, expected count")
for op, a, b, params, expected, count in rows:
    numbers = lambda values: ", ".join(repr(float(v)) for v in values)
    print(f'{{ "{op}", {{ {numbers(a)} }}, {{ {numbers(b)} }}, {{ {numbers(params)} }}, {{ {numbers(expected)} }}, {count} }},')
