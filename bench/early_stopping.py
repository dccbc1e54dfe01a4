#!/usr/bin/python3
"""Early stopping on a large noisy regression against a long run.

Writes a training and a test file of N patterns of 16 inputs in [0, 1]
(a fixed seed; the target a smooth function of the inputs plus Gaussian
noise) and, for each seed, runs the built mlptrain twice on them with
--solver lbfgs --validation F:
- early: the default patience (10) and --tol-validation (1e-4);
- long: --max-iter 3000 and a patience of 3000, so that it runs its 3000
  iterations (or converges) and its "Validation Error" line is the lowest
  validation error the run ever saw.
Both hold out the same rows and start from the same point, so the early run
is the first part of the long one. Prints each seed's figures, then the
medians of the ratios early / long of the validation error and of the time.
The targets: a ratio of errors at most 1.10, of times at most 0.20. Exit
status 1 when a median misses one.
"""

import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

INPUTS = 16


def target(row, rng, noise):
    signal = 0.0
    for j in range(0, INPUTS, 2):
        signal += math.sin(3.0 * row[j]) * row[j + 1]
    return signal + rng.gauss(0.0, noise)


def write_data(path, patterns, rng, noise):
    with open(path, "w") as out:
        out.write("%d %d\n" % (INPUTS, patterns))
        for _ in range(patterns):
            row = [rng.random() for _ in range(INPUTS)]
            out.write(" ".join("%.4f" % v for v in row) + " %.4f\n" % target(row, rng, noise))


def validation_error(text):
    for line in text.splitlines():
        if line.startswith("Validation Error:"):
            return float(line.split(":")[1])
    raise RuntimeError("no Validation Error line in:\n" + text)


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 3):
        raise RuntimeError(" ".join(command) + ": status %d\n%s" % (result.returncode, result.stderr))
    return validation_error(result.stdout), elapsed, result.stderr.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mlptrain", help="the built program, e.g. build/release/mlptrain")
    parser.add_argument("--patterns", type=int, default=100000)
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--validation", default="0.2")
    parser.add_argument("--noise", type=float, default=0.3)
    args = parser.parse_args()
    rng = random.Random(2024)
    errors = []
    times = []
    with tempfile.TemporaryDirectory() as work:
        train = os.path.join(work, "train.dat")
        test = os.path.join(work, "test.dat")
        write_data(train, args.patterns, rng, args.noise)
        write_data(test, args.patterns // 10, rng, args.noise)
        common = [args.mlptrain, "--quiet", "--solver", "lbfgs", "--validation", args.validation]
        print("seed  early error  long error  ratio   early s   long s  ratio")
        for seed in range(1, args.seeds + 1):
            files = ["--seed", str(seed), train, test]
            early, early_s, note = timed(common + files)
            long_run, long_s, _ = timed(common + ["--max-iter", "3000", "--patience", "3000"] + files)
            errors.append(early / long_run)
            times.append(early_s / long_s)
            print("%4d %12.6g %11.6g %6.3f %9.2f %8.2f %6.3f" % (seed, early, long_run, errors[-1], early_s, long_s,
                                                                 times[-1]))
            print("      " + note)
    error_ratio = statistics.median(errors)
    time_ratio = statistics.median(times)
    print("median error ratio %.3f (target <= 1.10), median time ratio %.3f (target <= 0.20)" % (error_ratio,
                                                                                               time_ratio))
    return 0 if error_ratio <= 1.10 and time_ratio <= 0.20 else 1


if __name__ == "__main__":
    sys.exit(main())
