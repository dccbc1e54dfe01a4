#!/usr/bin/python3
"""--runs side by side against one after another, in one run of this script.

Runs the built mlptrain on the shipped quadrants example with --runs R
--solver lbfgs, once with --jobs 1 and once with --jobs J, in turn, a few
times each, stdout to a file as a user's redirection would, and prints the
median wall time of each and their ratio; the outputs must be the same
bytes. Then the same with --quiet, where no progress line is written: the
training alone. The target: a ratio of at most 0.20 for the first. Exit
status 1 when the outputs differ or the ratio misses it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TARGET = 0.20


def timed_run(command, out_path):
    with open(out_path, "wb") as out:
        started = time.perf_counter()
        subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - started
    with open(out_path, "rb") as out:
        return elapsed, out.read()


def startup(program, repeats, work):
    return statistics.median(timed_run([program, "--version"], os.path.join(work, "out"))[0]
                             for _ in range(repeats))


def compare(program, examples, runs, jobs, repeats, extra, work, floor):
    base = [program, "--runs", str(runs)] + extra
    files = [os.path.join(examples, "quadrants.train"), os.path.join(examples, "quadrants.test")]
    times = {1: [], jobs: []}
    outputs = {}
    for _ in range(repeats):
        for j in (1, jobs):
            elapsed, output = timed_run(base + ["--jobs", str(j)] + files, os.path.join(work, "out"))
            times[j].append(elapsed)
            outputs.setdefault(j, output)
    one = statistics.median(times[1])
    many = statistics.median(times[jobs])
    label = " ".join(base[1:])
    print(f"{label}: --jobs 1 {one * 1000:.2f} ms, --jobs {jobs} {many * 1000:.2f} ms "
          f"(medians of {repeats}), ratio {many / one:.3f}; beyond the start {(many - floor) / (one - floor):.3f}")
    return many / one, outputs[1] == outputs[jobs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/release/mlptrain")
    parser.add_argument("--examples", default="examples")
    parser.add_argument("--runs", type=int, default=16)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--repeats", type=int, default=15)
    args = parser.parse_args()
    print(f"cores this process may use: {len(os.sched_getaffinity(0))}")
    with tempfile.TemporaryDirectory() as work:
        floor = startup(args.program, args.repeats, work)
        print(f"starting the program (--version): {floor * 1000:.2f} ms")
        lbfgs = ["--solver", "lbfgs"]
        ratio, same = compare(args.program, args.examples, args.runs, args.jobs, args.repeats, lbfgs, work, floor)
        quiet_ratio, quiet_same = compare(args.program, args.examples, args.runs, args.jobs, args.repeats,
                                          lbfgs + ["--quiet"], work, floor)
        _, long_same = compare(args.program, args.examples, args.runs, args.jobs, 3, ["--max-iter", "3000"], work,
                               floor)
    if not (same and quiet_same and long_same):
        print("the outputs of --jobs 1 and --jobs %d differ" % args.jobs)
        return 1
    met = ratio <= TARGET
    print(f"target: at most {TARGET:.2f}x with progress lines: {'met' if met else 'missed'} ({ratio:.3f}x); "
          f"--quiet: {quiet_ratio:.3f}x")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
