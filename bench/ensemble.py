#!/usr/bin/python3
"""--ensemble K: its time against one network, and its test error against its members'.

Time: the built mlptrain on a made table of ROWS rows (4 inputs, a smooth
target with noise), --solver lbfgs --hidden 10, every run held to the same
--max-iter (a tolerance no run reaches), run in turn a few times each: one
network, --ensemble 5, and --ensemble 5 --jobs 5. Prints the median wall
times and the ratios to one network (targets: at most 5.5 and 1.2).

Quality: on a few shipped tables, --test-split 0.3 --scale --ensemble 5,
the ensemble's test error (a classifier's loss and class error) beside the
median and the best of its members' own, read from their member lines.
Exit status 1 when a time ratio misses its target.
"""

import argparse
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

ENSEMBLE = 5
TARGETS = {"ensemble 5": 5.5, "ensemble 5 --jobs 5": 1.2}
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = [
    ("boston (regression)", "bench/quality/tables/boston.csv", ["--hidden", "5", "--decay", "0.01"]),
    ("pima (classifier)", "examples/pima.csv", ["--hidden", "5", "--decay", "0.01"]),
    ("fgl (classifier)", "examples/fgl.csv", ["--hidden", "8", "--decay", "0.01"]),
]


def made_table(path, rows):
    rng = random.Random(11)
    with open(path, "w") as file:
        file.write("a,b,c,d,y\n")
        for _ in range(rows):
            x = [rng.uniform(-2.0, 2.0) for _ in range(4)]
            y = math.sin(x[0]) * x[1] + 0.5 * x[2] * x[2] - x[3] + rng.gauss(0.0, 0.1)
            file.write(",".join("%.6f" % v for v in x + [y]) + "\n")


def timed(command):
    started = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - started


def timing(program, table, repeats, iterations):
    fit = [program, "--quiet", "--solver", "lbfgs", "--hidden", "10", "--max-iter", str(iterations),
           "--tolerance", "1e-300", table]
    ways = {"one network": [], "ensemble 5": ["--ensemble", str(ENSEMBLE)],
            "ensemble 5 --jobs 5": ["--ensemble", str(ENSEMBLE), "--jobs", str(ENSEMBLE)]}
    times = {name: [] for name in ways}
    for _ in range(repeats):
        for name, options in ways.items():
            times[name].append(timed(fit[:-1] + options + fit[-1:]))
    one = statistics.median(times["one network"])
    missed = False
    for name, runs in times.items():
        median = statistics.median(runs)
        ratio = median / one
        target = TARGETS.get(name)
        verdict = "" if target is None else (f"  (target <= {target}: {'met' if ratio <= target else 'MISSED'})")
        missed = missed or (target is not None and ratio > target)
        print(f"{name:22s} {median:8.3f} s  ratio {ratio:5.2f}{verdict}")
    return missed


def quality(program):
    print(f"\n{'table':22s} {'ensemble':>12s} {'median member':>14s} {'best member':>12s}")
    for name, path, options in TABLES:
        out = subprocess.run([program, "--quiet", "--solver", "lbfgs", "--scale", "--test-split", "0.3",
                              "--max-iter", "1000", "--ensemble", str(ENSEMBLE), *options, os.path.join(ROOT, path)],
                             capture_output=True, text=True, check=False).stdout
        members = [float(v) for v in re.findall(r"^Member .*?test (?:error|loss) ([^,\s]+)", out, re.M)]
        ensemble = float(re.search(r"^Test  (?:Error|Loss): +(\S+)", out, re.M).group(1))
        print(f"{name:22s} {ensemble:12.5g} {statistics.median(members):14.5g} {min(members):12.5g}")
        classes = [float(v) for v in re.findall(r"^Member .*?class error ([\d.]+)%", out, re.M)]
        shown = re.search(r"^Class Error: +(\S+)%", out, re.M)
        if shown and "classifier" in name:
            print(f"{'  class error %':22s} {float(shown.group(1)):12.2f} {statistics.median(classes):14.2f} "
                  f"{min(classes):12.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "mlptrain"))
    parser.add_argument("--rows", type=int, default=5000)
    parser.add_argument("--iterations", type=int, default=2000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "made.csv")
        made_table(table, args.rows)
        print(f"{args.rows} rows, --max-iter {args.iterations}, median of {args.repeats}")
        missed = timing(args.program, table, args.repeats, args.iterations)
    quality(args.program)
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
