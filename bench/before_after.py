#!/usr/bin/python3
"""The runs of runs.h with this tree's library against an earlier commit's.

Builds the library of this working tree and of REV (by default c43a050, the
library before the gradient memo and the storage that passes and L-BFGS now
reuse), each by its own CMake build with the release flags, links
before_after.cpp from this tree with each, and runs the two in alternation,
ROUNDS times, the first one first in odd rounds and the other in even ones.
Each process prints the median of its runs; per case this prints the median
over the rounds of after / before, checks that both made the same number of
iterations to the same weights, bit for bit, and compares the ratio with the
case's target. Exit status 1 when a target is not met or the runs differ.
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Per case of runs.h: its runs in one process, and the target of after / before.
CASES = [
    ("default run, quadrants", 3, 0.55),
    ("default run, 1000x4 file", 5, 0.55),
    ("lbfgs iterations, quadrants", 301, 0.65),
    ("lbfgs iterations, 1000x4 file", 31, 0.65),
]


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def build(source, work, name):
    """The driver linked with the library of the tree at `source`."""
    binary_dir = os.path.join(work, "build-" + name)
    run(["cmake", "-S", source, "-B", binary_dir, "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DMLPTRAIN_BUILD_TESTS=OFF",
         "-DMLPTRAIN_BUILD_BENCH=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", binary_dir, "--target", "mlptrain_core"], stdout=subprocess.DEVNULL)
    library = glob.glob(os.path.join(binary_dir, "**", "libmlptrain.a"), recursive=True)
    if len(library) != 1:
        sys.exit("before_after: no single libmlptrain.a in " + binary_dir)
    driver = os.path.join(work, "before_after-" + name)
    run([os.environ.get("CXX", "c++"), "-std=c++17", "-O2", "-DNDEBUG", "-ffp-contract=off",
         "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-I", os.path.join(source, "src"),
         '-DEXAMPLES_DIR="%s"' % os.path.join(ROOT, "examples"),
         os.path.join(HERE, "before_after.cpp"), library[0], "-o", driver])
    return driver


def measure(driver, case, repeats):
    out = subprocess.run([driver, str(case), str(repeats)], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), out[1], out[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rev", default="c43a050", help="the commit measured as before")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cases", type=int, nargs="+", default=list(range(len(CASES))),
                        help="the cases to run, by index")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="mlptrain-before-after-") as work:
        before_tree = os.path.join(work, "before")
        os.mkdir(before_tree)
        archive = subprocess.run(["git", "-C", ROOT, "archive", args.rev], check=True,
                                 capture_output=True).stdout
        run(["tar", "-x", "-C", before_tree], input=archive)
        drivers = {"before": build(before_tree, work, "before"), "after": build(ROOT, work, "after")}
        seconds = {(name, case): [] for name in drivers for case in args.cases}
        ratios = {case: [] for case in args.cases}
        same = True
        for round_ in range(args.rounds):
            order = ["before", "after"] if round_ % 2 == 0 else ["after", "before"]
            for case in args.cases:
                label, repeats, _ = CASES[case]
                results = {name: measure(drivers[name], case, repeats) for name in order}
                if results["before"][1:] != results["after"][1:]:
                    print("%s: the runs differ: %s against %s" % (label, results["before"][1:],
                                                                   results["after"][1:]))
                    same = False
                for name in order:
                    seconds[(name, case)].append(results[name][0])
                ratios[case].append(results["after"][0] / results["before"][0])
        print("%-32s %12s %12s %8s %8s" % ("run (%s to this tree)" % args.rev, "before s", "after s",
                                            "target", "after/before"))
        met = same
        for case in args.cases:
            label, _, target = CASES[case]
            ratio = statistics.median(ratios[case])
            met = met and ratio <= target
            print("%-32s %12.6f %12.6f %8.2f %8.3f  %s  (ratios %s)" % (
                label, statistics.median(seconds[("before", case)]),
                statistics.median(seconds[("after", case)]), target, ratio,
                "met" if ratio <= target else "NOT MET",
                " ".join("%.3f" % r for r in sorted(ratios[case]))))
        print("every target met, the same runs" if met else "some targets not met or runs differ")
        return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
