import pickle
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest
from conftest import bits

import mlptrain
from mlptrain import MLPClassifier, MLPRegressor


def test_a_table_network_loads_saves_and_pickles_byte_for_byte(programs, source, tmp_path):
    path = source / "tests" / "data" / "networks" / "table.net"
    loaded = mlptrain.load(path)
    assert list(loaded.feature_names_in_) == ["Sepal.Length", "Species"]
    assert loaded.n_features_in_ == 2
    for estimator in (loaded, pickle.loads(pickle.dumps(loaded))):
        estimator.save(tmp_path / "again.net")
        assert (tmp_path / "again.net").read_bytes() == path.read_bytes()
    described = subprocess.run([programs["mlppredict"], "--describe", path], capture_output=True, text=True)
    assert loaded.describe() == described.stdout
    frame = pd.DataFrame({"Species": ["setosa", None, "virginica"], "Sepal.Length": [5.1, 6.3, None]})
    frame.to_csv(tmp_path / "rows.csv", index=False)
    predicted = subprocess.run([programs["mlppredict"], path, tmp_path / "rows.csv"], capture_output=True, text=True)
    outputs = [float(line.rsplit(",", 1)[-1]) for line in predicted.stdout.splitlines()[1:]]
    assert np.array_equal(bits(loaded.predict(frame)), bits(outputs))


@pytest.fixture(scope="module")
def frame_fit(regression_data):
    X, y = regression_data
    frame = pd.DataFrame(X, columns=["width", "height %", "naïve"])
    return frame, pd.Series(y, name="area"), MLPRegressor(hidden=3, max_iter=50)


def fitted_quietly(estimator, X, y):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return estimator.fit(X, y)


def test_a_frame_fit_keeps_its_column_names_in_the_file(frame_fit, tmp_path):
    frame, y, estimator = frame_fit
    fitted_quietly(estimator, frame, y)
    estimator.save(tmp_path / "frame.net")
    text = (tmp_path / "frame.net").read_bytes()
    assert (b"columns 3\ncolumn width numbers fill none\ncolumn height%20%25 numbers fill none\n"
            b"column na\xc3\xafve numbers fill none\ntarget-name area\n") in text
    assert text.endswith(b"about 12\nestimator MLPRegressor\ndecay 0.01%20(auto)\nhidden 3\nmax-iter 50\nrel-tol 1e-06\n"
                         b"scale True\nscale-target True\nseed 1\nsolver lbfgs\nthreads 1\ntol 0.001\n"
                         b"train-patterns 60\n")
    for copy in (mlptrain.load(tmp_path / "frame.net"), pickle.loads(pickle.dumps(estimator))):
        assert list(copy.feature_names_in_) == list(frame.columns)
        assert np.array_equal(copy.predict(frame), estimator.predict(frame))
    assert "  1 'width': numbers\n" in estimator.describe()


@pytest.mark.parametrize("columns, named", [
    (["height %", "width", "naïve"], "order"),
    (["width", "height", "naïve"], "height"),
])
def test_a_frame_of_other_column_names_is_refused(frame_fit, tmp_path, columns, named):
    frame, y, estimator = frame_fit
    fitted_quietly(estimator, frame, y)
    estimator.save(tmp_path / "frame.net")
    other = frame.copy()
    other.columns = columns
    for fitted in (estimator, mlptrain.load(tmp_path / "frame.net")):
        with pytest.raises(ValueError, match=named if named == "order" else f"- {named}\n"):
            fitted.predict(other)
        # A plain array is taken by position, as the toolkit takes it.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)
            assert np.array_equal(fitted.predict(frame.to_numpy()), estimator.predict(frame))


@pytest.mark.parametrize("columns, problem", [
    (["width", "width", "naïve"], "the column name 'width' is given twice: a network file names each column once"),
    (["width", "w" * 4097, "naïve"], "the column name 'wwww.*'... is longer than a network file holds"),
])
def test_a_frame_whose_names_a_network_file_cannot_hold_is_refused(frame_fit, columns, problem):
    frame, y, _ = frame_fit
    other = frame.copy()
    other.columns = columns
    with pytest.raises(ValueError, match=f"^MLPRegressor: {problem}"):
        fitted_quietly(MLPRegressor(hidden=2, max_iter=5), other, y)


def test_an_array_fit_has_no_column_names(regression_data):
    X, y = regression_data
    estimator = fitted_quietly(MLPClassifier(hidden=2, max_iter=20), X, y > 1)
    assert not hasattr(estimator, "feature_names_in_")
    assert "input columns: none named" in estimator.describe()
