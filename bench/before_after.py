#!/usr/bin/python3
"""The runs of runs.h with this tree's library against an earlier commit's.

Builds the library of this working tree and of REV (by default c43a050, the
library before the gradient memo and the storage that passes and L-BFGS now
reuse), each by its own CMake build with the release flags (position
independent and with its symbols kept to itself, the same for both), links
run_library.cpp from this tree with each into a shared object, and times
the two in one process (before_after.cpp) in alternation. Per case this
prints the medians, their ratio after / before and the case's target, and
checks that every pair of runs made the same number of iterations to the
same weights, bit for bit. Exit status 1 when a target is not met or the
runs differ.
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile

CXX = os.environ.get("CXX", "c++")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

EXAMPLES = '-DEXAMPLES_DIR="%s"' % os.path.join(ROOT, "examples")
# Each shared object keeps its symbols to itself, so that the two builds'
# classes of one name, laid out differently, never meet.
PRIVATE = ["-fno-semantic-interposition", "-fno-gnu-unique", "-fvisibility=hidden",
           "-fvisibility-inlines-hidden"]
FLAGS = ["-std=c++17", "-O2", "-DNDEBUG", "-ffp-contract=off", "-Wall", "-Wextra", "-Wpedantic", "-Werror"]


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def includes(source, work, name):
    """The include options of a tree: a tree from before src/ had folders is
    given them as links to its one folder, so that "data/dataset.h" is found."""
    src = os.path.join(source, "src")
    if os.path.isdir(os.path.join(src, "data")):
        return ["-I", src]
    folders = os.path.join(work, "folders-" + name)
    os.mkdir(folders)
    for folder in ("data", "problems", "solvers", "threads"):
        os.symlink(src, os.path.join(folders, folder))
    return ["-I", src, "-I", folders]


def build(source, work, name):
    """run_library.cpp as a shared object with the library of the tree at `source`."""
    binary_dir = os.path.join(work, "build-" + name)
    run(["cmake", "-S", source, "-B", binary_dir, "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DCMAKE_CXX_FLAGS=" + " ".join(PRIVATE),
         "-DCMAKE_POSITION_INDEPENDENT_CODE=ON", "-DMLPTRAIN_BUILD_TESTS=OFF",
         "-DMLPTRAIN_BUILD_BENCH=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", binary_dir, "--target", "mlptrain_core"], stdout=subprocess.DEVNULL)
    library = glob.glob(os.path.join(binary_dir, "**", "libmlptrain.a"), recursive=True)
    if len(library) != 1:
        sys.exit("before_after: no single libmlptrain.a in " + binary_dir)
    shared = os.path.join(work, "runs-" + name + ".so")
    run([CXX] + FLAGS + PRIVATE + ["-fPIC", "-shared", "-Wl,-Bsymbolic"] + includes(source, work, name) +
        [EXAMPLES, os.path.join(HERE, "run_library.cpp"), library[0], "-o", shared])
    return shared


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rev", default="c43a050", help="the commit measured as before")
    parser.add_argument("--rounds", type=int, default=0, help="rounds of every case (0: its own)")
    parser.add_argument("--target", type=float, default=0.0,
                        help="one target of every case, in place of its own (0: its own)")
    parser.add_argument("--processes", type=int, default=1,
                        help="processes timing the runs, each of its own address layout; the ratio is their "
                             "median (default 1)")
    parser.add_argument("--cases", type=int, nargs="+", default=[],
                        help="the cases of runs.h to run, by index (default: all)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="mlptrain-before-after-") as work:
        before_tree = os.path.join(work, "before")
        os.mkdir(before_tree)
        archive = subprocess.run(["git", "-C", ROOT, "archive", args.rev], check=True,
                                 capture_output=True).stdout
        run(["tar", "-x", "-C", before_tree], input=archive)
        before = build(before_tree, work, "before")
        after = build(ROOT, work, "after")
        host = os.path.join(work, "before_after")
        run([CXX] + FLAGS + [os.path.join(HERE, "before_after.cpp"), "-ldl", "-o", host])
        command = [host, before, after, str(args.rounds)] + [str(case) for case in args.cases]
        cases = {}
        for _ in range(args.processes):
            lines = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()
            for line in lines:
                label, before_s, after_s, target, same = line.split("\t")
                cases.setdefault(label, []).append((float(before_s), float(after_s), float(target), same == "1"))
        print("%-32s %12s %12s %8s %8s" % ("run (%s to this tree)" % args.rev, "before s", "after s",
                                            "target", "after/before"))
        met = True
        for label, runs in cases.items():
            target = args.target if args.target > 0 else runs[0][2]
            ratio = statistics.median(after / before for before, after, _, _ in runs)
            same = all(run[3] for run in runs)
            met = met and ratio <= target and same
            print("%-32s %12.6f %12.6f %8.2f %8.3f  %s%s" % (
                label, statistics.median(run[0] for run in runs), statistics.median(run[1] for run in runs),
                target, ratio, "met" if ratio <= target else "NOT MET", "" if same else ", THE RUNS DIFFER"))
        print("every target met, the same runs" if met else "some targets not met or runs differ")
        return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
