import os
import subprocess
from pathlib import Path

import numpy as np
import pytest


def _given(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run the tests through CTest (the binding preset)")
    return value


@pytest.fixture(scope="session")
def programs():
    """The built mlptrain and mlppredict."""
    return {"mlptrain": _given("MLPTRAIN_PROGRAM"), "mlppredict": _given("MLPPREDICT_PROGRAM")}


@pytest.fixture(scope="session")
def source():
    return Path(_given("MLPTRAIN_SOURCE"))


def run(program, *arguments):
    """The program's stdout; a failure fails the test (3: mlptrain's run did not converge)."""
    done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True, timeout=120)
    assert done.returncode in (0, 3), done.stderr
    return done.stdout


def write_data(path, X, y=None):
    """A data file of X (and y) with every double's 17 digits, so that it reads back to the same bits."""
    columns = X if y is None else np.column_stack([X, y])
    with open(path, "w") as file:
        file.write(f"{X.shape[1]} {X.shape[0]}\n")
        for row in columns:
            file.write(" ".join("%.17g" % value for value in row) + "\n")


def network_part(text):
    """A network file's bytes before its about pairs, which say how it was made (by whom, from what command)."""
    return text[:text.index(b"\nabout ") + 1]


def bits(values):
    """The doubles as integers, for comparisons that -0.0 and NaN do not blur."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


@pytest.fixture(scope="session")
def regression_data():
    rng = np.random.default_rng(7)
    X = rng.uniform(-2.0, 3.0, size=(60, 3))
    y = np.sin(X[:, 0]) + X[:, 1] * X[:, 2] + 0.1 * rng.normal(size=60)
    return X, y
