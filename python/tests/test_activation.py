import pickle

import numpy as np
import pandas as pd
import pytest
from conftest import bits, network_part, run, write_data

import mlptrain
from mlptrain import MLPClassifier, MLPRegressor


@pytest.fixture(scope="module")
def iris(source):
    table = pd.read_csv(source / "examples" / "iris.csv", float_precision="round_trip")
    return table.iloc[:, :4].to_numpy(), table.iloc[:, 4].to_numpy()


@pytest.mark.parametrize("activation", ["tanh", "relu"])
def test_a_fit_of_other_units_is_the_programs_and_keeps_them(programs, regression_data, tmp_path, activation):
    X, y = regression_data
    write_data(tmp_path / "train.dat", X, y)
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "3", "--max-iter", "200", "--quiet", "--scale",
        "--scale-target", "--activation", activation, "--save", tmp_path / "cli.net", tmp_path / "train.dat")
    ours = MLPRegressor(hidden=3, max_iter=200, activation=activation).fit(X, y)
    ours.save(tmp_path / "ours.net")
    saved = (tmp_path / "ours.net").read_bytes()
    assert network_part(saved) == network_part((tmp_path / "cli.net").read_bytes())
    assert saved.startswith(b"mlptrain-network 5\n") and f"\nactivation {activation}\n".encode() in saved
    copy = pickle.loads(pickle.dumps(ours))
    assert copy.get_params() == ours.get_params()
    assert np.array_equal(bits(copy.predict(X)), bits(ours.predict(X)))
    loaded = mlptrain.load(tmp_path / "cli.net")
    assert loaded.activation == activation
    write_data(tmp_path / "rows.dat", X)
    lines = run(programs["mlppredict"], "--no-targets", tmp_path / "ours.net", tmp_path / "rows.dat").splitlines()
    assert np.array_equal(bits([float(line) for line in lines]), bits(ours.predict(X)))
    assert np.array_equal(bits(loaded.predict(X)), bits(ours.predict(X)))


def test_a_classifier_of_other_units_predicts_as_mlppredict(programs, iris, tmp_path):
    X, y = iris
    for activation in ("tanh", "relu"):
        ours = MLPClassifier(hidden=3, max_iter=100, activation=activation).fit(X, y)
        plain = MLPClassifier(hidden=3, max_iter=100).fit(X, y)
        assert not np.array_equal(bits(ours.predict_proba(X)), bits(plain.predict_proba(X)))
        ours.save(tmp_path / "ours.net")
        write_data(tmp_path / "rows.dat", X)
        lines = run(programs["mlppredict"], "--no-targets", "--proba", tmp_path / "ours.net",
                    tmp_path / "rows.dat").splitlines()
        probabilities = [[float(value) for value in line.split(",")[1:]] for line in lines]
        assert np.array_equal(bits(probabilities), bits(ours.predict_proba(X)))
        assert mlptrain.load(tmp_path / "ours.net").activation == activation


def test_an_unknown_activation_or_one_the_network_lacks_is_refused(regression_data):
    X, y = regression_data
    with pytest.raises(ValueError, match=r"MLPRegressor: activation: 'softplus' is not 'sigmoid', 'tanh' or 'relu'"):
        MLPRegressor(activation="softplus").fit(X, y)
    state = MLPRegressor(hidden=2, max_iter=20, activation="relu").fit(X, y).__getstate__()
    with pytest.raises(ValueError, match="activation is 'tanh', the network's units are 'relu'"):
        MLPRegressor().__setstate__({**state, "activation": "tanh"})
