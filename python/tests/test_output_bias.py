import pickle

import numpy as np
import pytest
from conftest import bits, network_part, run, write_data

import mlptrain
from mlptrain import MLPRegressor


def test_an_output_bias_is_the_programs_network_and_predicts_as_mlppredict(programs, regression_data, tmp_path):
    X, y = regression_data
    write_data(tmp_path / "train.dat", X, y)
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "3", "--seed", "4", "--max-iter", "200", "--quiet",
        "--scale", "--scale-target", "--output-bias", "--save", tmp_path / "cli.net", tmp_path / "train.dat")
    ours = MLPRegressor(hidden=3, seed=4, max_iter=200, output_bias=True).fit(X, y)
    ours.save(tmp_path / "ours.net")
    saved = (tmp_path / "ours.net").read_bytes()
    assert network_part(saved) == network_part((tmp_path / "cli.net").read_bytes())
    assert b"\nhidden 3\noutput-bias\n" in saved and b"\noutput-bias True\n" in saved
    loaded = mlptrain.load(tmp_path / "cli.net")
    assert loaded.output_bias
    write_data(tmp_path / "rows.dat", X)
    lines = run(programs["mlppredict"], "--no-targets", tmp_path / "cli.net", tmp_path / "rows.dat").splitlines()
    assert np.array_equal(bits(loaded.predict(X)), bits([float(line) for line in lines]))
    assert np.array_equal(bits(pickle.loads(pickle.dumps(ours)).predict(X)), bits(ours.predict(X)))
    plain = MLPRegressor(hidden=3, seed=4, max_iter=200, output_bias=False).fit(X, y)
    assert not np.array_equal(bits(plain.predict(X)), bits(ours.predict(X)))


def test_a_pickle_whose_parameter_differs_from_its_network_is_refused(regression_data):
    X, y = regression_data
    state = MLPRegressor(hidden=2, max_iter=50, output_bias=True).fit(X, y).__getstate__()
    state["output_bias"] = False
    with pytest.raises(ValueError, match="output_bias is False, the network's is True"):
        MLPRegressor().__setstate__(state)
    with pytest.raises(ValueError, match="output_bias: 1 is not True or False"):
        MLPRegressor(output_bias=1).fit(X, y)
    with pytest.raises(ValueError, match="^MLPRegressor: output_bias: the outputs of several targets have biases"):
        MLPRegressor(output_bias=True).fit(X, np.c_[y, y])
