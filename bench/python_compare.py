#!/usr/bin/python3
"""The Python module's figures: its fit against the program's on 100000 x 16,
and its estimators against the toolkit's own MLPRegressor and MLPClassifier
on the example tables (test error and fit time, medians over seeds).

    PYTHONPATH=build/binding/python bench/python_compare.py build/binding

build/binding is a build of the binding preset (mlptrain, mlppredict, the module).
"""
import statistics
import subprocess
import sys
import tempfile
import time
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
from sklearn.compose import TransformedTargetRegressor
from sklearn.exceptions import ConvergenceWarning
from sklearn.model_selection import train_test_split
from sklearn.neural_network import MLPClassifier as ToolkitClassifier
from sklearn.neural_network import MLPRegressor as ToolkitRegressor
from sklearn.preprocessing import MinMaxScaler

import mlptrain

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
SEEDS = range(1, 12)
# The toolkit's penalties; the same objective's decay is alpha (regression), alpha / 2 (classes).
ALPHAS = [1e-3, 1e-1]


def write_data(path, X, y):
    with open(path, "w") as file:
        file.write(f"{X.shape[1]} {X.shape[0]}\n")
        for row in np.column_stack([X, y]):
            file.write(" ".join("%.17g" % value for value in row) + "\n")


def timed(action):
    start = time.perf_counter()
    result = action()
    return time.perf_counter() - start, result


def against_the_program(build, repeats=3):
    rng = np.random.default_rng(5)
    X = rng.uniform(-1.0, 1.0, size=(100_000, 16))
    y = np.sin(X @ rng.normal(size=16)) + X[:, 0] * X[:, 1] + 0.05 * rng.normal(size=100_000)
    iterations = "300"
    with tempfile.TemporaryDirectory() as scratch:
        data, saved = Path(scratch) / "train.dat", Path(scratch) / "cli.net"
        write_data(data, X, y)
        # The estimator's targets are given as they are, which the program's lbfgs would map by default.
        command = [str(build / "mlptrain"), "--solver", "lbfgs", "--no-scale-target", "--max-iter", iterations,
                   "--quiet", "--save", str(saved), str(data), str(data)]
        estimator = mlptrain.MLPRegressor(scale=False, scale_target=False, max_iter=int(iterations))
        # The program's run of one iteration: reading the file, the start, the test pass, the save.
        overhead_command = [{iterations: "1", str(saved): str(saved) + ".1"}.get(word, word) for word in command]
        program, overhead, module = [], [], []
        for _ in range(repeats):
            program.append(timed(lambda: subprocess.run(command, capture_output=True))[0])
            overhead.append(timed(lambda: subprocess.run(overhead_command, capture_output=True))[0])
            module.append(timed(lambda: estimator.fit(X, y))[0])
        estimator.save(Path(scratch) / "ours.net")
        same_file = saved.read_bytes() == (Path(scratch) / "ours.net").read_bytes()
        lines = subprocess.run([str(build / "mlppredict"), str(saved), str(data)], capture_output=True,
                               text=True).stdout.splitlines()
        printed = np.array([float(line) for line in lines if not line.startswith(("Test", "Class"))])
        same_predictions = np.array_equal(printed.view(np.uint64), estimator.predict(X).view(np.uint64))
    p, o, m = statistics.median(program), statistics.median(overhead), statistics.median(module)
    print(f"100000 x 16, lbfgs, {iterations} iterations: mlptrain {p:.2f} s, of which {o:.2f} s a run of one "
          f"iteration takes; MLPRegressor().fit {m:.2f} s: {m / p:.3f} x the program, {m / (p - o):.3f} x "
          f"its {int(iterations) - 1} iterations more; same network file: {same_file}; "
          f"predictions equal to mlppredict's: {same_predictions}")


def table(name, target, drop=()):
    frame = pd.read_csv(EXAMPLES / name, float_precision="round_trip").drop(columns=list(drop))
    return frame.drop(columns=[target]).to_numpy(dtype=float), frame[target].to_numpy()


CASES = [
    ("crabs CW", "regress", lambda: table("crabs.csv", "CW", ["group"])),
    ("fgl RI", "regress", lambda: table("fgl.csv", "RI", ["type"])),
    ("iris", "classify", lambda: table("iris.csv", "Species")),
    ("crabs group", "classify", lambda: table("crabs.csv", "group")),
    ("fgl type", "classify", lambda: table("fgl.csv", "type")),
    ("pima", "classify", lambda: table("pima.csv", "type")),
]


def test_error(task, estimator, X, y):
    predicted = estimator.predict(X)
    return float(np.mean((predicted - y) ** 2)) if task == "regress" else 100.0 * float(np.mean(predicted != y))


def one_split(task, X, y, seed, alpha):
    stratify = y if task == "classify" else None
    X_train, X_test, y_train, y_test = train_test_split(X, y, test_size=0.3, random_state=seed, stratify=stratify)
    scaler = MinMaxScaler().fit(X_train)  # the toolkit's network gets the inputs that scale=True gives ours
    network = dict(hidden_layer_sizes=(10,), solver="lbfgs", alpha=alpha, max_iter=1000, random_state=seed)
    if task == "regress":
        ours = mlptrain.MLPRegressor(decay=alpha, seed=seed)
        # and the targets that scale_target=True gives ours, so that alpha penalises the same objective
        theirs = TransformedTargetRegressor(ToolkitRegressor(**network), transformer=MinMaxScaler())
    else:
        ours = mlptrain.MLPClassifier(decay=alpha / 2, seed=seed)
        theirs = ToolkitClassifier(**network)
    ours_time, _ = timed(lambda: ours.fit(X_train, y_train))
    theirs_time, _ = timed(lambda: theirs.fit(scaler.transform(X_train), y_train))
    return (test_error(task, ours, X_test, y_test), ours_time,
            test_error(task, theirs, scaler.transform(X_test), y_test), theirs_time)


def against_the_toolkit():
    print("| table | task | alpha | error: mlptrain | error: toolkit | fit ms: mlptrain | fit ms: toolkit |")
    print("|---|---|---|---|---|---|---|")
    for name, task, load in CASES:
        X, y = load()
        for alpha in ALPHAS:
            runs = [one_split(task, X, y, seed, alpha) for seed in SEEDS]
            ours_error, ours_time, theirs_error, theirs_time = (statistics.median(column) for column in zip(*runs))
            unit = "MSE" if task == "regress" else "% wrong"
            print(f"| {name} | {task} ({unit}) | {alpha:g} | {ours_error:.4g} | {theirs_error:.4g} | "
                  f"{1000 * ours_time:.1f} | {1000 * theirs_time:.1f} |")


def main():
    warnings.simplefilter("ignore", ConvergenceWarning)
    against_the_program(Path(sys.argv[1]), repeats=5)
    against_the_toolkit()


if __name__ == "__main__":
    main()
