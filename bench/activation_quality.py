#!/usr/bin/python3
"""--activation: each hidden units' function's test error against the sigmoid's.

On a few shipped tables, --solver lbfgs --scale --test-split 0.3 (the same
held-out rows for each seed), seeds 1 to SEEDS: the median over the seeds
of the test error (a classifier's test loss and class error) for sigmoid,
tanh and relu units, and each one's median relative to the sigmoid's.
"""

import argparse
import os
import re
import statistics
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ACTIVATIONS = ["sigmoid", "tanh", "relu"]
TABLES = [
    ("boston (regression)", "bench/quality/tables/boston.csv", ["--hidden", "5"]),
    ("pima (classifier)", "examples/pima.csv", ["--hidden", "5"]),
    ("fgl (classifier)", "examples/fgl.csv", ["--hidden", "8"]),
]


def figures(program, table, options, activation, seed):
    out = subprocess.run([program, "--quiet", "--solver", "lbfgs", "--scale", "--test-split", "0.3", "--seed",
                          str(seed), "--activation", activation, *options, os.path.join(ROOT, table)],
                         capture_output=True, text=True, check=False).stdout
    test = float(re.search(r"^Test  (?:Error|Loss): +(\S+)", out, re.M).group(1))
    wrong = re.search(r"^Class Error: +(\S+)%", out, re.M)
    return test, float(wrong.group(1)) if wrong and "Loss" in out else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mlptrain", default=os.path.join(ROOT, "build/release/mlptrain"))
    parser.add_argument("--seeds", type=int, default=5)
    args = parser.parse_args()
    print("| table | activation | median test error (loss) | class error | relative to the sigmoid |")
    print("|---|---|---|---|---|")
    for name, table, options in TABLES:
        sigmoid = None
        for activation in ACTIVATIONS:
            runs = [figures(args.mlptrain, table, options, activation, seed) for seed in range(1, args.seeds + 1)]
            test = statistics.median(run[0] for run in runs)
            wrong = statistics.median(run[1] for run in runs) if runs[0][1] is not None else None
            sigmoid = test if sigmoid is None else sigmoid
            shown = f"{wrong:.2f}%" if wrong is not None else ""
            print(f"| {name} | {activation} | {test:.4g} | {shown} | {test / sigmoid:.2f} |")


if __name__ == "__main__":
    main()
