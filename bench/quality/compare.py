#!/usr/bin/python3
"""Test error and time of mlptrain, R's nnet and the Python toolkit's
networks on tables with word columns and missing cells (bench/README.md
tells the protocol). For each table and seed, one split into TRAIN.csv and
TEST.csv that every tool reads; each tool chooses its hidden units and decay
from the same grid by its own 5-fold cross-validation on TRAIN, fits its
choice on all of TRAIN and is tested on TEST. Prints a line per table and
seed, then the medians over the seeds.

usage: compare.py [--mlptrain PATH] [--seeds N] [--work DIR] [TABLE...]"""
import argparse
import csv
import functools
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import pandas as pd
from sklearn.compose import ColumnTransformer, TransformedTargetRegressor
from sklearn.exceptions import ConvergenceWarning
from sklearn.impute import SimpleImputer
from sklearn.model_selection import GridSearchCV, KFold, StratifiedKFold
from sklearn.neural_network import MLPClassifier, MLPRegressor
from sklearn.pipeline import Pipeline, make_pipeline
from sklearn.preprocessing import MinMaxScaler, OneHotEncoder

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HIDDEN = [2, 4, 8]
DECAY = [0.01, 0.1, 1.0]
FOLDS = 5
MAX_ITER = 1000
TEST_FRACTION = 0.3

# name: file, task, target, columns left out (ids, and what would give the target away)
TABLES = {
    "iris": ("examples/iris.csv", "classify", "Species", []),
    "survey": ("bench/quality/tables/survey.csv", "classify", "Sex", []),
    "biopsy": ("bench/quality/tables/biopsy.csv", "classify", "class", ["ID"]),
    # Cylinders holds "rotary" among numbers, which mlptrain refuses.
    "cars93": ("bench/quality/tables/cars93.csv", "regress", "Price",
               ["Manufacturer", "Model", "Make", "Min.Price", "Max.Price", "Cylinders"]),
    "airquality": ("bench/quality/tables/airquality.csv", "regress", "Ozone", []),
    "boston": ("bench/quality/tables/boston.csv", "regress", "medv", []),
}


def split(source, seed, work):
    """TRAIN.csv and TEST.csv of one shuffle of the rows, each row's text as
    it is in source, TEST_FRACTION of them in the test part."""
    with open(source, newline="") as text:
        lines = text.read().splitlines(keepends=True)
    header, rows = lines[0], lines[1:]
    order = list(range(len(rows)))
    random.Random(seed).shuffle(order)
    test = set(order[:round(TEST_FRACTION * len(rows))])
    paths = [os.path.join(work, "train.csv"), os.path.join(work, "test.csv")]
    for path, in_test in zip(paths, (False, True)):
        with open(path, "w", newline="") as out:
            out.write(header)
            out.writelines(row for i, row in enumerate(rows) if (i in test) == in_test)
    return paths


def run_nnet(train, test, task, target, ignored, seed):
    out = subprocess.run(["Rscript", os.path.join(HERE, "nnet_fit.R"), train, test, task, target, ",".join(ignored),
                          str(seed), ",".join(map(str, HIDDEN)), ",".join(map(str, DECAY)), str(FOLDS),
                          str(MAX_ITER)], capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), float(out[1]), "%s/%s" % (out[2], out[3])


def read_table(path, target, ignored):
    """The inputs and the targets; an empty header cell is R's row names.
    Only NA and an empty cell are missing ("None" is a level)."""
    with open(path, newline="") as text:
        row_names = next(csv.reader(text))[0] == ""
    table = pd.read_csv(path, index_col=0 if row_names else None, keep_default_na=False, na_values=["NA", ""])
    table = table.drop(columns=ignored)
    return table.drop(columns=target), table[target]


def column_transformer(inputs):
    """Missing cells filled, numbers mapped to [0, 1], words one input per level."""
    words = [name for name in inputs.columns if inputs[name].dtype == object]
    numbers = [name for name in inputs.columns if name not in words]
    return ColumnTransformer([
        ("numbers", make_pipeline(SimpleImputer(strategy="median"), MinMaxScaler()), numbers),
        ("words", make_pipeline(SimpleImputer(strategy="most_frequent"),
                                OneHotEncoder(handle_unknown="ignore", sparse_output=False)), words),
    ])


def toolkit_model(task, inputs, seed):
    """The pipeline, its grid and its cross-validation score. The toolkit's
    penalty alpha is the same objective's decay for squared errors and twice
    it for the cross-entropy (the toolkit takes the mean loss)."""
    columns = column_transformer(inputs)
    options = dict(activation="logistic", solver="lbfgs", max_iter=MAX_ITER, random_state=seed)
    if task == "classify":
        model = Pipeline([("columns", columns), ("network", MLPClassifier(**options))])
        return model, "network", 2.0, "neg_log_loss", StratifiedKFold(FOLDS, shuffle=True, random_state=seed)
    model = TransformedTargetRegressor(Pipeline([("columns", columns), ("network", MLPRegressor(**options))]),
                                       transformer=MinMaxScaler())
    return model, "regressor__network", 1.0, "neg_mean_squared_error", KFold(FOLDS, shuffle=True, random_state=seed)


def run_toolkit(train, test, task, target, ignored, seed):
    x, y = read_table(train, target, ignored)
    test_x, test_y = read_table(test, target, ignored)
    model, network, alpha_per_decay, scoring, folds = toolkit_model(task, x, seed)
    grid = {network + "__hidden_layer_sizes": [(h,) for h in HIDDEN],
            network + "__alpha": [alpha_per_decay * d for d in DECAY]}
    search = GridSearchCV(model, grid, scoring=scoring, cv=folds)
    start = time.perf_counter()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        search.fit(x, y)
    seconds = time.perf_counter() - start
    predicted = search.predict(test_x)
    error = test_error(task, predicted, test_y)
    chosen = "%d/%g" % (search.best_params_[network + "__hidden_layer_sizes"][0],
                        search.best_params_[network + "__alpha"] / alpha_per_decay)
    return error, seconds, chosen


def test_error(task, predicted, targets):
    """The class error in % of the rows, or the mean squared error."""
    if task == "classify":
        return 100.0 * (predicted != targets.to_numpy()).mean()
    return ((predicted - targets.to_numpy()) ** 2).mean()


@functools.lru_cache(maxsize=None)
def has_option(mlptrain, option):
    return option in subprocess.run([mlptrain, "--help"], capture_output=True, text=True).stdout


def mlptrain_command(mlptrain, train, test, task, target, ignored, seed):
    command = [mlptrain]
    # A build without them reads only tables of numbers without missing cells.
    if has_option(mlptrain, "--impute"):
        command += ["--impute", "median", "--unknown-level", "zero"]
    command += ["--scale", "--solver", "lbfgs", "--max-iter", str(MAX_ITER), "--hidden", ",".join(map(str, HIDDEN)),
                "--decay", ",".join(map(str, DECAY)), "--cv", str(FOLDS), "--seed", str(seed), "--quiet",
                "--target", target]
    if ignored:
        command += ["--ignore", ",".join(ignored)]
    command += ["--task", "classify"] if task == "classify" else ["--scale-target"]
    return command + [train, test]


def result_lines(output):
    found = {}
    for line in output.splitlines():
        words = line.replace(",", "").split()
        if line.startswith("Test  Error:"):
            found["error"] = float(words[-1])
        elif line.startswith("Class Error:"):
            found["class"] = float(words[-1].rstrip("%"))
        elif line.startswith("Chosen:"):
            found["chosen"] = "%s/%s" % (words[2], words[4])
    return found


def run_mlptrain(mlptrain, train, test, task, target, ignored, seed):
    """As the others', or None and why mlptrain refused."""
    start = time.perf_counter()
    done = subprocess.run(mlptrain_command(mlptrain, train, test, task, target, ignored, seed),
                          capture_output=True, text=True)
    seconds = time.perf_counter() - start
    found = result_lines(done.stdout)
    # Status 3: some fit stopped without converging; its results are printed.
    if done.returncode not in (0, 3) or "chosen" not in found:
        return None, (done.stderr.strip().splitlines() or ["status %d" % done.returncode])[-1]
    return (printed_test_error(found, task, test), seconds, found["chosen"]), None


def printed_test_error(found, task, test):
    """The test error of mlptrain's result lines, measured as the others'."""
    with open(test, newline="") as text:
        patterns = sum(1 for _ in csv.reader(text)) - 1
    if task == "classify":
        # The percentage is printed to 2 places: back to the rows it counts.
        wrong = round(found["class"] * patterns / 100.0)
        return 100.0 * wrong / patterns
    return found["error"] / patterns


TOOLS = ("nnet", "toolkit", "mlptrain")


def measure(name, seeds, mlptrain, work):
    source, task, target, ignored = TABLES[name]
    results = {tool: [] for tool in TOOLS}
    refusal = None
    for seed in seeds:
        train, test = split(os.path.join(ROOT, source), seed, work)
        results["nnet"].append(run_nnet(train, test, task, target, ignored, seed))
        results["toolkit"].append(run_toolkit(train, test, task, target, ignored, seed))
        ours, refusal = run_mlptrain(mlptrain, train, test, task, target, ignored, seed)
        if ours:
            results["mlptrain"].append(ours)
        line = " | ".join(tool + " " + ("%.4g %.3fs %s" % results[tool][-1] if tool != "mlptrain" or ours else "-")
                          for tool in TOOLS)
        print("%-10s seed %d: %s" % (name, seed, line), flush=True)
    if refusal:
        print("%-10s mlptrain refused it: %s" % (name, refusal), flush=True)
    return task, results


def medians(runs):
    if not runs:
        return "-", "-"
    return "%.4g" % statistics.median(r[0] for r in runs), "%.3f" % statistics.median(r[1] for r in runs)


def refuse_unknown(parser, kind, given, known):
    unknown = [name for name in given if name not in known]
    if unknown:
        parser.error("no %s %s; the %ss are %s" % (kind, ", ".join(unknown), kind, " ".join(known)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mlptrain", default=os.path.join(ROOT, "build", "release", "mlptrain"))
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--work", help="where the split files go (default: a temporary directory)")
    parser.add_argument("tables", nargs="*", metavar="TABLE", help="of " + " ".join(TABLES) + " (default: all)")
    options = parser.parse_args()
    refuse_unknown(parser, "table", options.tables, TABLES)
    work = options.work or tempfile.mkdtemp(prefix="mlptrain-quality-")
    os.makedirs(work, exist_ok=True)
    seeds = range(1, options.seeds + 1)
    print("grid: hidden %s x decay %s, %d-fold CV each; test %g of the rows; seeds 1..%d"
          % (HIDDEN, DECAY, FOLDS, TEST_FRACTION, options.seeds))
    summary = []
    for name in options.tables or TABLES:
        task, results = measure(name, seeds, options.mlptrain, work)
        row = [name, "class error %" if task == "classify" else "MSE"]
        errors_and_times = [medians(results[tool]) for tool in TOOLS]
        summary.append(row + [e for e, _ in errors_and_times] + [t for _, t in errors_and_times])
    print("\nmedians over the seeds (time: search and fit, seconds)")
    print("| table | test error | nnet | toolkit | mlptrain | nnet s | toolkit s | mlptrain s |")
    print("|---|---|---|---|---|---|---|---|")
    for row in summary:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    sys.exit(main())
