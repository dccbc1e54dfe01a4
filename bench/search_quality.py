#!/usr/bin/python3
"""How well mlptrain's search chooses: for each table and seed, a 5 x 5 grid
of --hidden and --decay scored by --cv 5 on a training part, and the test
error of its choice against the lowest test error of all 25 combinations
fitted on the same part (hindsight). Prints one line per table: the median
over the seeds of chosen / best.

usage: search_quality.py BUILD_DIR WORK_DIR [SEEDS]"""
import math
import os
import random
import statistics
import subprocess
import sys

HIDDEN = [1, 2, 5, 10, 20]
DECAY = ["0", "1e-4", "1e-3", "1e-2", "1e-1"]
HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")

# name, source, mlpdata options, mlptrain options
TABLES = [
    ("iris", "iris.csv", [], ["--task", "classify"]),
    ("crabs", "crabs.csv", [], ["--task", "classify"]),
    ("fgl", "fgl.csv", [], ["--task", "classify"]),
    ("pima", "pima.csv", [], ["--task", "classify"]),
    ("wave", None, [], []),
    ("quadrants", "quadrants", [], []),
]


def wave_table(path):
    """300 rows of a smooth target of two inputs with noise, written as CSV."""
    rng = random.Random(19)
    with open(path, "w") as out:
        out.write("x1,x2,y\n")
        for _ in range(300):
            x1, x2 = rng.uniform(-1, 1), rng.uniform(-1, 1)
            y = math.sin(3 * x1) + x2 * x2 + rng.gauss(0, 0.2)
            out.write("%.6f,%.6f,%.6f\n" % (x1, x2, y))


def run(args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def test_error(out):
    """The test error (a classifier's loss) and the class error."""
    found = {}
    for line in out.splitlines():
        if line.startswith("Test  Error:") or line.startswith("Test  Loss:"):
            found["test"] = float(line.split()[-1])
        if line.startswith("Class Error:"):
            found["class"] = float(line.split()[-1].rstrip("%"))
    if len(found) != 2:
        raise RuntimeError("no result lines in:\n" + out)
    return found["test"], found["class"]


def chosen(out):
    for line in out.splitlines():
        if line.startswith("Chosen:"):
            words = line.replace(",", "").split()
            return int(words[2]), words[4]
    raise RuntimeError("no choice in:\n" + out)


def measure(build, work, name, source, data_options, train_options, seed):
    if source == "quadrants":  # split already: the seeds vary the folds and the start
        train, test = os.path.join(EXAMPLES, "quadrants.train"), os.path.join(EXAMPLES, "quadrants.test")
    else:
        csv = os.path.join(work, name + ".csv")
        if source is None:
            wave_table(csv)
        else:
            csv = os.path.join(EXAMPLES, source)
        stem = os.path.join(work, "%s-%d" % (name, seed))
        run([os.path.join(build, "mlpdata"), "--test", "0.3", "--seed", str(seed)] + data_options + [csv, stem])
        train, test = stem + ".train", stem + ".test"
    base = [os.path.join(build, "mlptrain"), "--solver", "lbfgs", "--scale", "--quiet", "--seed", str(seed)]
    base += train_options
    search = run(base + ["--hidden", ",".join(map(str, HIDDEN)), "--decay", ",".join(DECAY), "--cv", "5",
                         "--cv-only", train, test])
    hidden, decay = chosen(search)
    errors = {}
    for h in HIDDEN:
        for d in DECAY:
            errors[(h, d)] = test_error(run(base + ["--hidden", str(h), "--decay", d, train, test]))
    best = min(errors.values())
    picked = errors[(hidden, float_key(decay, DECAY))]
    return picked[0] / best[0], (hidden, decay), picked, best


def float_key(text, keys):
    for key in keys:
        if float(key) == float(text):
            return key
    raise RuntimeError("decay %s is not in the grid" % text)


def main():
    build, work = sys.argv[1], sys.argv[2]
    seeds = range(1, int(sys.argv[3]) + 1) if len(sys.argv) > 3 else range(1, 6)
    only = sys.argv[4].split(",") if len(sys.argv) > 4 else None
    os.makedirs(work, exist_ok=True)
    for name, source, data_options, train_options in TABLES:
        if only and name not in only:
            continue
        ratios = []
        for seed in seeds:
            ratio, choice, picked, best = measure(build, work, name, source, data_options, train_options, seed)
            ratios.append(ratio)
            print("%s seed %d: chose %s: test error %.6g (class error %.2f%%), the best %.6g (%.2f%%): %.4f"
                  % (name, seed, choice, picked[0], picked[1], best[0], best[1], ratio), flush=True)
        print("%s: median chosen / best %.4f over %d seeds" % (name, statistics.median(ratios), len(ratios)),
              flush=True)


main()
