#!/usr/bin/env python3
"""Writes quadrants.train and quadrants.test: points of the square [-1, 1]^2,
target 1 where both coordinates have the same sign, 0 elsewhere."""
import random


def make(seed, count):
    rng = random.Random(seed)
    rows = []
    for _ in range(count):
        x, y = round(rng.uniform(-1, 1), 2), round(rng.uniform(-1, 1), 2)
        rows.append((x, y, 1 if x * y > 0 else 0))
    return rows


def write(path, rows):
    with open(path, "w") as f:
        f.write("2\n%d\n" % len(rows))
        for x, y, target in rows:
            f.write("%g %g %d\n" % (x, y, target))


write("quadrants.train", make(104, 16))
write("quadrants.test", make(204, 40))
