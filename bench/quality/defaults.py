#!/usr/bin/python3
"""Defaults, searches and ensembles of mlptrain against the Python toolkit's
networks (bench/README.md tells the protocol). For each table and seed, one
split into TRAIN.csv and TEST.csv as compare.py makes it; every fit is
tested on TEST. Measures, side by side:
  defaults:   the toolkit's MLP (adam, and lbfgs), mlptrain --solver lbfgs
              --scale and mlptrain's Python estimator, each as it comes;
  iterations: each default mlptrain run again with ten times its iterations
              and no stop rule but the limit;
  search:     mlptrain --cv 5 over hidden x decay against GridSearchCV;
  ensemble:   mlptrain --ensemble 5 against its five members alone (only
              with a binary that has --ensemble).
Prints a line per table and seed, then markdown tables of the medians.

usage: defaults.py [--mlptrain PATH] [--binding DIR] [--seeds N] [--large-seeds N]
                   [--large-grid SOLVERS] [--workers W] [--parts P,P...]
                   [--time-limit S] [--work DIR] [TABLE...]"""
import os

# The toolkit's arithmetic in one thread, as mlptrain's (--threads 1): the
# workers run side by side and each fit's time is its own.
for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import argparse
import collections
import functools
import importlib
import multiprocessing
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

from sklearn.datasets import make_friedman1
from sklearn.exceptions import ConvergenceWarning
from sklearn.model_selection import GridSearchCV
from sklearn.neural_network import MLPClassifier, MLPRegressor
from sklearn.pipeline import Pipeline

import compare

ROOT = compare.ROOT
PARTS = ("defaults", "iterations", "search", "ensemble")
LARGE = "friedman"
LARGE_ROWS = 20000
TABLES = dict(compare.TABLES, **{
    "diabetes": ("bench/quality/tables/diabetes.csv", "regress", "target", []),
    "breast_cancer": ("bench/quality/tables/breast_cancer.csv", "classify", "target", []),
    "digits": ("bench/quality/tables/digits.csv", "classify", "target", []),
    # Written into the work directory: make_friedman1, noise 1, seed 0.
    LARGE: (None, "regress", "y", []),
})
SEARCH_HIDDEN = [2, 5, 10]
SEARCH_DECAY = [0, 0.001, 0.01, 0.1]
TOOLKIT_ALPHA = [1e-4, 1e-3, 1e-2, 1e-1, 1]
FOLDS = 5
TEN_TIMES = 10
WITHIN = 1.01
ENSEMBLE = 5
TOOLKIT_SOLVERS = ("adam", "lbfgs")
NOT_CONVERGED = re.compile(r"training (stopped at|stalled|diverged|interrupted)")

Fit = collections.namedtuple("Fit", "error seconds unconverged note", defaults=(0, ""))


def large_table(work):
    path = os.path.join(work, LARGE + ".csv")
    if not os.path.exists(path):
        inputs, targets = make_friedman1(n_samples=LARGE_ROWS, noise=1.0, random_state=0)
        with open(path, "w") as out:
            out.write(",".join("x%d" % (k + 1) for k in range(inputs.shape[1])) + ",y\n")
            for row, target in zip(inputs, targets):
                out.write(",".join(map(repr, row.tolist())) + ",%r\n" % target)
    return path


def source_of(name, work):
    source = TABLES[name][0]
    return large_table(work) if source is None else os.path.join(ROOT, source)


# --- mlptrain, the program -------------------------------------------------

Process = collections.namedtuple("Process", "status stdout stderr seconds timed_out")


def run_program(command, limit):
    """The whole process's outputs and time; past the limit it is stopped by
    SIGINT, after which mlptrain prints the results of where it got to."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        stdout, stderr = process.communicate(timeout=limit)
        timed_out = False
    except subprocess.TimeoutExpired:
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate()
        timed_out = True
    return Process(process.returncode, stdout, stderr, time.perf_counter() - start, timed_out)


def table_options(mlptrain, task, target, ignored):
    options = ["--impute", "median", "--unknown-level", "zero"] if compare.has_option(mlptrain, "--impute") else []
    options += ["--target", target]
    if ignored:
        options += ["--ignore", ",".join(ignored)]
    return options + (["--task", "classify"] if task == "classify" else [])


def default_command(mlptrain, task, target, ignored, seed):
    return [mlptrain, "--solver", "lbfgs", "--scale", "--seed", str(seed)] + table_options(mlptrain, task, target,
                                                                                          ignored)


def unconverged(process):
    return process.timed_out or process.status == 3 or bool(NOT_CONVERGED.search(process.stderr))


def program_fit(command, train, test, task, limit):
    """A Fit of one mlptrain process, its Process, and its result lines."""
    process = run_program(command + [train, test], limit)
    found = compare.result_lines(process.stdout)
    key = "class" if task == "classify" else "error"
    if key not in found:
        why = "time limit" if process.timed_out else (process.stderr.strip().splitlines() or ["?"])[-1]
        return None, process, found, why
    note = "time limit %gs" % limit if process.timed_out else ""
    return Fit(compare.printed_test_error(found, task, test), process.seconds, int(unconverged(process)), note), \
        process, found, None


def end_iteration(command, quiet, files, limit):
    """The iteration the quiet run ended at: its end line's or, as a converged
    run has none, one after the last progress line of the same run with them
    (the line of the last iteration is not printed)."""
    ends = re.findall(r"at iteration (\d+)", quiet.stderr)
    if ends:
        return int(ends[-1])
    again = run_program(command + files, limit)
    progress = re.findall(r"^Iteration=\s*(\d+)", again.stdout, re.MULTILINE)
    return int(progress[-1]) + 1 if progress else 1


def without_rel_tol(command):
    at = command.index("--rel-tol")
    return command[:at] + command[at + 2:]


def long_fit(command, iterations, train, test, task, limit):
    """The default run's command with ten times its iterations and no stop rule but that limit; a binary that
    refuses --rel-tol 0 has no relative rule to turn off."""
    longer = command + ["--quiet", "--max-iter", str(TEN_TIMES * iterations), "--tolerance", "1e-300",
                        "--rel-tol", "0"]
    fit, process, _, why = program_fit(longer, train, test, task, limit)
    if fit is None and process.status == 2 and "--rel-tol" in process.stderr:
        fit, _, _, why = program_fit(without_rel_tol(longer), train, test, task, limit)
    return fit, why


def search_command(mlptrain, task, target, ignored, seed):
    command = [mlptrain, "--cv", str(FOLDS), "--hidden", ",".join(map(str, SEARCH_HIDDEN)),
               "--decay", ",".join(map(str, SEARCH_DECAY)), "--solver", "lbfgs", "--scale", "--seed", str(seed),
               "--quiet"] + table_options(mlptrain, task, target, ignored)
    return command + (["--scale-target"] if task == "regress" else [])


# --- the Python estimators -------------------------------------------------

@functools.lru_cache(maxsize=None)
def binding(directory):
    """Our Python package from the build directory, or None when it is not built there."""
    sys.path.insert(0, os.path.join(directory, "python"))
    try:
        return importlib.import_module("mlptrain")
    except ImportError:
        return None


def our_estimator(directory, task):
    package = binding(directory)
    if package is None:
        return None
    return package.MLPClassifier if task == "classify" else package.MLPRegressor


def behind_columns(network):
    """A maker of the network behind compare.py's ColumnTransformer of a table's inputs."""
    return lambda inputs: Pipeline([("columns", compare.column_transformer(inputs)), ("network", network)])


def python_fit(make_model, train, test, task, target, ignored):
    """The model make_model makes of the training inputs: its test error, the
    time of fit and predict, and the ConvergenceWarnings it raised."""
    x, y = compare.read_table(train, target, ignored)
    test_x, test_y = compare.read_table(test, target, ignored)
    model = make_model(x)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ConvergenceWarning)
        start = time.perf_counter()
        model.fit(x, y)
        predicted = model.predict(test_x)
        seconds = time.perf_counter() - start
    warned = sum(issubclass(w.category, ConvergenceWarning) for w in caught)
    return Fit(compare.test_error(task, predicted, test_y), seconds, warned), model


def toolkit_network(task, solver, seed):
    network = MLPClassifier if task == "classify" else MLPRegressor
    return network(random_state=seed) if solver == "adam" else network(solver=solver, random_state=seed)


def toolkit_search(solver, train, test, task, target, ignored, seed):
    grid = {"network__hidden_layer_sizes": [(h,) for h in SEARCH_HIDDEN], "network__alpha": TOOLKIT_ALPHA}
    in_columns = behind_columns(toolkit_network(task, solver, seed))
    fit, model = python_fit(lambda inputs: GridSearchCV(in_columns(inputs), grid, cv=FOLDS), train, test, task,
                            target, ignored)
    chosen = "%d/%g" % (model.best_params_["network__hidden_layer_sizes"][0], model.best_params_["network__alpha"])
    return fit._replace(note=chosen)


# --- one table and seed ----------------------------------------------------

Job = collections.namedtuple("Job", "name seed options")


def measure_defaults(job, files, found):
    task, target, ignored = TABLES[job.name][1:]
    options = job.options
    for solver in TOOLKIT_SOLVERS:
        network = toolkit_network(task, solver, job.seed)
        found["toolkit " + solver] = python_fit(behind_columns(network), *files, task, target, ignored)[0]
    command = default_command(options.mlptrain, task, target, ignored, job.seed)
    fit, process, _, why = program_fit(command + ["--quiet"], *files, task, options.time_limit)
    found["mlptrain"] = fit or why
    ended = fit and not process.timed_out
    found["iterations"] = end_iteration(command, process, files, options.time_limit) if ended else None
    estimator = our_estimator(options.binding, task)
    if estimator:
        found["mlptrain.py"] = python_fit(behind_columns(estimator(seed=job.seed)), *files, task, target, ignored)[0]
    return command


def measure_iterations(job, files, found, command):
    task = TABLES[job.name][1]
    if found.get("iterations") is None:
        found["10x"] = "the default run did not end on its own"
        return
    fit, why = long_fit(command, found["iterations"], *files, task, job.options.time_limit)
    found["10x"] = fit or why


def measure_search(job, files, found):
    task, target, ignored = TABLES[job.name][1:]
    options = job.options
    fit, _, lines, why = program_fit(search_command(options.mlptrain, task, target, ignored, job.seed), *files, task,
                                     options.time_limit)
    found["search mlptrain"] = fit._replace(note=lines.get("chosen", "")) if fit and "chosen" in lines else (
        why or "no Chosen: line")
    for solver in TOOLKIT_SOLVERS:
        if job.name == LARGE and solver not in options.large_grid:
            found["search toolkit " + solver] = "cut on the large table"
            continue
        found["search toolkit " + solver] = toolkit_search(solver, *files, task, target, ignored, job.seed)


def measure_ensemble(job, files, found):
    task, target, ignored = TABLES[job.name][1:]
    options = job.options
    if not compare.has_option(options.mlptrain, "--ensemble"):
        return
    one = default_command(options.mlptrain, task, target, ignored, job.seed) + ["--quiet"]
    ensemble = one + ["--ensemble", str(ENSEMBLE)]
    found["ensemble"] = program_fit(ensemble, *files, task, options.time_limit)[0]
    found["ensemble jobs"] = program_fit(ensemble + ["--jobs", str(ENSEMBLE)], *files, task, options.time_limit)[0]
    members = []
    for k in range(ENSEMBLE):
        member = default_command(options.mlptrain, task, target, ignored, job.seed + k) + ["--quiet"]
        members.append(program_fit(member, *files, task, options.time_limit)[0])
    found["members"] = members
    estimator = our_estimator(options.binding, task)
    if estimator and "ensemble" in estimator().get_params():
        network = estimator(seed=job.seed, ensemble=ENSEMBLE)
        found["mlptrain.py ensemble"] = python_fit(behind_columns(network), *files, task, target, ignored)[0]


def measure(job):
    """What each part found on one table and seed: a Fit, or why there is none."""
    work = os.path.join(job.options.work, "%s-%d" % (job.name, job.seed))
    os.makedirs(work, exist_ok=True)
    files = compare.split(source_of(job.name, job.options.work), job.seed, work)
    found = {}
    parts = job.options.parts
    command = measure_defaults(job, files, found) if "defaults" in parts or "iterations" in parts else None
    if "iterations" in parts:
        measure_iterations(job, files, found, command)
    if "search" in parts:
        measure_search(job, files, found)
    if "ensemble" in parts:
        measure_ensemble(job, files, found)
    return job, found


# --- reports ---------------------------------------------------------------

DEFAULT_COLUMNS = ("toolkit adam", "toolkit lbfgs", "mlptrain", "mlptrain.py")
SEARCH_COLUMNS = ("search mlptrain", "search toolkit adam", "search toolkit lbfgs")
ENSEMBLE_COLUMNS = ("ensemble", "ensemble jobs", "mlptrain.py ensemble")


def shown(entry):
    if isinstance(entry, Fit):
        extra = "".join(" " + text for text in (entry.note, "unconverged %d" % entry.unconverged if entry.unconverged
                                                else "") if text)
        return "%.4g %.3fs%s" % (entry.error, entry.seconds, extra)
    return "-" if entry is None else "- (%s)" % entry


def seed_line(job, found):
    names = [name for name in DEFAULT_COLUMNS + ("10x",) + SEARCH_COLUMNS + ENSEMBLE_COLUMNS if name in found]
    line = " | ".join("%s %s" % (name, shown(found[name])) for name in names)
    if "members" in found:
        line += " | members " + " ".join(shown(fit) for fit in found["members"])
    if found.get("iterations") is not None:
        line += " | N %d" % found["iterations"]
    return "%-13s seed %d: %s" % (job.name, job.seed, line)


def fits(runs, name):
    return [found[name] for found in runs if isinstance(found.get(name), Fit)]


def median_of(values, form="%.4g"):
    return form % statistics.median(values) if values else "-"


def error_and_time(runs, name):
    found = fits(runs, name)
    return median_of([f.error for f in found]), median_of([f.seconds for f in found], "%.3f")


def errors_then_times(runs, columns):
    pairs = [error_and_time(runs, column) for column in columns]
    return [e for e, _ in pairs] + [t for _, t in pairs]


def counted(runs, name):
    """Of the seeds that have a fit, those it did not converge on (warned, for a Python estimator)."""
    found = fits(runs, name)
    if not found:
        return "-"
    return "%d/%d" % (sum(f.unconverged > 0 for f in found), len(found))


def error_label(name):
    return "class error %" if TABLES[name][1] == "classify" else "MSE"


def markdown(title, header, rows):
    print("\n" + title)
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def defaults_table(results):
    rows = []
    for name, runs in results.items():
        rows.append([name, error_label(name)] + errors_then_times(runs, DEFAULT_COLUMNS)
                    + [counted(runs, column) for column in DEFAULT_COLUMNS])
    markdown("defaults: median test error, seconds (fit and predict; mlptrain: the process), and the seeds whose "
             "fit did not converge (Python: raised a ConvergenceWarning)",
             ["table", "test error"] + list(DEFAULT_COLUMNS) + [c + " s" for c in DEFAULT_COLUMNS]
             + [c + " unconv." for c in DEFAULT_COLUMNS], rows)


def iterations_table(results):
    rows = []
    for name, runs in results.items():
        pairs = [(found["mlptrain"], found["10x"]) for found in runs
                 if isinstance(found.get("mlptrain"), Fit) and isinstance(found.get("10x"), Fit)]
        within = sum(default.error <= WITHIN * longer.error for default, longer in pairs)
        ended = [found["iterations"] for found in runs if found.get("iterations") is not None]
        rows.append([name, median_of(ended, "%d"), "%d/%d" % (len(ended), len(runs)),
                     median_of([d.error for d, _ in pairs]), median_of([x.error for _, x in pairs]),
                     "%d/%d" % (within, len(pairs)) if pairs else "-"])
    markdown("iterations: the default mlptrain run (median N of the runs that ended on their own) against "
             "--max-iter 10N --rel-tol 0 --tolerance 1e-300 on those seeds",
             ["table", "N", "ended", "default error", "10N error", "default within 1 %"], rows)


def most_chosen(runs, name):
    chosen = [f.note for f in fits(runs, name) if f.note]
    return collections.Counter(chosen).most_common(1)[0][0] if chosen else "-"


def search_table(results):
    rows = []
    for name, runs in results.items():
        rows.append([name, error_label(name)] + errors_then_times(runs, SEARCH_COLUMNS)
                    + [most_chosen(runs, column) for column in SEARCH_COLUMNS])
    short = ["mlptrain", "toolkit adam", "toolkit lbfgs"]
    markdown("search: median test error, seconds (search, fit and predict), and the choice (hidden/decay, "
             "toolkit: hidden/alpha) most often made",
             ["table", "test error"] + short + [c + " s" for c in short] + [c + " chose" for c in short], rows)


def ensemble_table(results):
    rows = []
    for name, runs in results.items():
        members = [found["members"] for found in runs if "members" in found]
        errors = [[member.error for member in seeds if member] for seeds in members]
        one = [seeds[0].seconds for seeds in members if seeds[0]]
        ensemble, seconds = error_and_time(runs, "ensemble")
        rows.append([name, error_label(name), ensemble,
                     median_of([statistics.median(e) for e in errors if e]),
                     median_of([min(e) for e in errors if e]), seconds,
                     error_and_time(runs, "ensemble jobs")[1], median_of(one, "%.3f")]
                    + list(error_and_time(runs, "mlptrain.py ensemble")))
    markdown("ensemble: --ensemble %d against its members (median of the seeds' member median and best), seconds; "
             "the Python estimator's ensemble=%d" % (ENSEMBLE, ENSEMBLE),
             ["table", "test error", "ensemble", "members' median", "best member", "ensemble s",
              "--jobs %d s" % ENSEMBLE, "one network s", "mlptrain.py", "mlptrain.py s"], rows)


# --- the run ---------------------------------------------------------------

def options_parsed():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mlptrain", default=os.path.join(ROOT, "build", "release", "mlptrain"))
    parser.add_argument("--binding", default=os.path.join(ROOT, "build", "binding"),
                        help="the build directory whose python/ holds the mlptrain package")
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--large-seeds", type=int, help="seeds of the %s table (default: --seeds)" % LARGE)
    parser.add_argument("--large-grid", default="adam,lbfgs",
                        help="the toolkit solvers GridSearchCV runs on the %s table ('' for none)" % LARGE)
    parser.add_argument("--workers", type=int, default=1, help="tables and seeds measured side by side")
    parser.add_argument("--parts", default=",".join(PARTS), help="of " + ",".join(PARTS))
    parser.add_argument("--time-limit", type=float, default=60.0,
                        help="seconds after which an mlptrain process is stopped (SIGINT)")
    parser.add_argument("--work", help="where the tables and split files go (default: a temporary directory)")
    parser.add_argument("tables", nargs="*", metavar="TABLE", help="of " + " ".join(TABLES) + " (default: all)")
    options = parser.parse_args()
    compare.refuse_unknown(parser, "table", options.tables, TABLES)
    options.parts = options.parts.split(",")
    compare.refuse_unknown(parser, "part", options.parts, PARTS)
    options.large_grid = [solver for solver in options.large_grid.split(",") if solver]
    options.work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="mlptrain-defaults-"))
    os.makedirs(options.work, exist_ok=True)
    return options


def jobs_of(options, names):
    """The large table's first, as they take the longest."""
    jobs = []
    for name in sorted(names, key=lambda name: name != LARGE):
        count = options.large_seeds if name == LARGE and options.large_seeds else options.seeds
        jobs += [Job(name, seed, options) for seed in range(1, count + 1)]
    return jobs


def main():
    options = options_parsed()
    if LARGE in (options.tables or TABLES):
        large_table(options.work)  # once, before the workers need it
    package = binding(options.binding)
    print("mlptrain %s; Python estimators %s; parts %s; %d workers; seeds 1..%d%s"
          % (options.mlptrain, package.__file__ if package else "not built (skipped)", ",".join(options.parts),
             options.workers, options.seeds,
             "" if compare.has_option(options.mlptrain, "--ensemble") else "; no --ensemble (skipped)"), flush=True)
    names = options.tables or list(TABLES)
    results = {name: [] for name in names}
    with multiprocessing.Pool(options.workers) as pool:
        for job, found in pool.imap_unordered(measure, jobs_of(options, names)):
            print(seed_line(job, found), flush=True)
            results[job.name].append(found)
    if "defaults" in options.parts:
        defaults_table(results)
    if "iterations" in options.parts:
        iterations_table(results)
    if "search" in options.parts:
        search_table(results)
    if "ensemble" in options.parts and compare.has_option(options.mlptrain, "--ensemble"):
        ensemble_table(results)


if __name__ == "__main__":
    sys.exit(main())
