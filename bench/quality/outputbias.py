#!/usr/bin/python3
"""mlptrain's regression network with and without --output-bias against the
Python toolkit's MLPRegressor(solver="lbfgs") at the same penalty
(bench/README.md tells the protocol). For each table, seed and decay, one
split into TRAIN.csv and TEST.csv as compare.py makes it; every fit is on
the targets mapped to [0, 1] and is tested on TEST by the mean squared error
in the targets' units. Prints a line per table, seed and decay, then a
markdown table of the medians over the seeds.

usage: outputbias.py [--mlptrain PATH] [--binding DIR] [--seeds N] [--decays D,D...]
                     [--workers W] [--work DIR] [TABLE...]"""
import os

for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import argparse
import collections
import multiprocessing
import statistics
import tempfile
import warnings

from sklearn.compose import TransformedTargetRegressor
from sklearn.exceptions import ConvergenceWarning
from sklearn.neural_network import MLPRegressor
from sklearn.preprocessing import MinMaxScaler

import compare
import defaults

HIDDEN = 10
DECAYS = (0.01, 0.1)
TOOLKIT_MAX_ITER = 10000
TABLES = {name: entry for name, entry in defaults.TABLES.items()
          if entry[1] == "regress" and name != defaults.LARGE}
COLUMNS = ("toolkit lbfgs", "mlptrain", "mlptrain --output-bias", "mlptrain.py", "mlptrain.py output_bias")

Job = collections.namedtuple("Job", "name seed decay options")


def toolkit(decay, seed):
    """The toolkit's network on targets mapped to [0, 1]; its alpha is our decay (see the module's doc)."""
    network = MLPRegressor(hidden_layer_sizes=(HIDDEN,), activation="logistic", solver="lbfgs", alpha=decay,
                           max_iter=TOOLKIT_MAX_ITER, random_state=seed)
    return lambda inputs: TransformedTargetRegressor(defaults.behind_columns(network)(inputs),
                                                     transformer=MinMaxScaler())


def program_error(job, files, bias):
    _, target, ignored = TABLES[job.name][1:]
    command = [job.options.mlptrain, "--solver", "lbfgs", "--scale", "--scale-target", "--hidden", str(HIDDEN),
               "--decay", repr(job.decay), "--seed", str(job.seed), "--quiet"]
    command += defaults.table_options(job.options.mlptrain, "regress", target, ignored)
    fit, _, _, why = defaults.program_fit(command + (["--output-bias"] if bias else []), *files, "regress",
                                          job.options.time_limit)
    return fit.error if fit else why


def python_error(job, files, make_model):
    _, target, ignored = TABLES[job.name][1:]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        return defaults.python_fit(make_model, *files, "regress", target, ignored)[0].error


def ours(job, bias):
    estimator = defaults.our_estimator(job.options.binding, "regress")
    network = estimator(hidden=HIDDEN, decay=job.decay, seed=job.seed, output_bias=bias)
    return defaults.behind_columns(network)


def measure(job):
    work = os.path.join(job.options.work, "%s-%d" % (job.name, job.seed))
    os.makedirs(work, exist_ok=True)
    files = compare.split(defaults.source_of(job.name, job.options.work), job.seed, work)
    found = {
        "toolkit lbfgs": python_error(job, files, toolkit(job.decay, job.seed)),
        "mlptrain": program_error(job, files, False),
        "mlptrain --output-bias": program_error(job, files, True),
    }
    if defaults.our_estimator(job.options.binding, "regress") is not None:
        found["mlptrain.py"] = python_error(job, files, ours(job, False))
        found["mlptrain.py output_bias"] = python_error(job, files, ours(job, True))
    return job, found


def shown(value):
    return "%.4g" % value if isinstance(value, float) else "- (%s)" % value


def median(values):
    numbers = [value for value in values if isinstance(value, float)]
    return "%.4g" % statistics.median(numbers) if numbers else "-"


def options_parsed():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mlptrain", default=os.path.join(compare.ROOT, "build", "release", "mlptrain"))
    parser.add_argument("--binding", default=os.path.join(compare.ROOT, "build", "binding"))
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--decays", default=",".join(map(repr, DECAYS)))
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--time-limit", type=float, default=60.0)
    parser.add_argument("--work")
    parser.add_argument("tables", nargs="*", metavar="TABLE", help="of " + " ".join(TABLES) + " (default: all)")
    options = parser.parse_args()
    compare.refuse_unknown(parser, "table", options.tables, TABLES)
    options.decays = [float(decay) for decay in options.decays.split(",")]
    options.work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="mlptrain-outputbias-"))
    return options


def main():
    options = options_parsed()
    jobs = [Job(name, seed, decay, options) for name in options.tables or TABLES for decay in options.decays
            for seed in range(1, options.seeds + 1)]
    results = collections.defaultdict(list)
    with multiprocessing.Pool(options.workers) as pool:
        for job, found in pool.imap(measure, jobs):
            print("%-11s decay %-5g seed %d: %s" % (job.name, job.decay, job.seed, " | ".join(
                "%s %s" % (column, shown(found[column])) for column in COLUMNS if column in found)), flush=True)
            results[job.name, job.decay].append(found)
    print("\nmedian test MSE over %d seeds, %d hidden units" % (options.seeds, HIDDEN))
    print("| table | decay | " + " | ".join(COLUMNS) + " |")
    print("|" + "---|" * (len(COLUMNS) + 2))
    for (name, decay), runs in results.items():
        print("| %s | %g | " % (name, decay) + " | ".join(median([found.get(column) for found in runs])
                                                         for column in COLUMNS) + " |")


if __name__ == "__main__":
    main()
