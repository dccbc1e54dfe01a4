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


def test_an_ensemble_is_the_programs_file_and_predicts_as_mlppredict(programs, regression_data, tmp_path):
    X, y = regression_data
    write_data(tmp_path / "train.dat", X, y)
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "3", "--seed", "4", "--max-iter", "200", "--quiet",
        "--scale", "--scale-target", "--ensemble", "3", "--save", tmp_path / "cli.net", tmp_path / "train.dat",
        tmp_path / "train.dat")
    ours = MLPRegressor(hidden=3, seed=4, max_iter=200, ensemble=3, threads=2).fit(X, y)
    ours.save(tmp_path / "ours.net")
    assert network_part((tmp_path / "ours.net").read_bytes()) == network_part((tmp_path / "cli.net").read_bytes())
    assert b"\nensemble 3\n" in (tmp_path / "ours.net").read_bytes()
    members = [MLPRegressor(hidden=3, seed=seed, max_iter=200).fit(X, y) for seed in (4, 5, 6)]
    assert np.array_equal(bits(ours.predict(X)), bits((members[0].predict(X) + members[1].predict(X)
                                                       + members[2].predict(X)) / 3))
    assert ours.n_iter_ == max(member.n_iter_ for member in members)
    assert ours.loss_ == (members[0].loss_ + members[1].loss_ + members[2].loss_) / 3
    loaded = mlptrain.load(tmp_path / "cli.net")
    assert (loaded.ensemble, loaded.seed) == (3, 4)
    write_data(tmp_path / "rows.dat", X)
    lines = run(programs["mlppredict"], "--no-targets", tmp_path / "cli.net", tmp_path / "rows.dat").splitlines()
    assert np.array_equal(bits(loaded.predict(X)), bits([float(line) for line in lines]))
    assert np.array_equal(bits(loaded.predict(X)), bits(ours.predict(X)))
    assert "members: ensemble of 3 networks, seeds 4 5 6" in loaded.describe()


def test_a_classifier_ensemble_averages_its_members_probabilities(iris):
    X, y = iris
    ours = MLPClassifier(hidden=3, max_iter=100, ensemble=2).fit(X, y)
    members = [MLPClassifier(hidden=3, max_iter=100, seed=seed).fit(X, y) for seed in (1, 2)]
    averaged = (members[0].predict_proba(X) + members[1].predict_proba(X)) / 2
    assert np.array_equal(bits(ours.predict_proba(X)), bits(averaged))
    assert list(ours.predict(X)) == list(ours.classes_[np.argmax(averaged, axis=1)])


def test_one_member_is_the_single_network_and_seeds_stay_in_range(regression_data):
    X, y = regression_data
    single, one = MLPRegressor(hidden=3).fit(X, y), MLPRegressor(hidden=3, ensemble=1).fit(X, y)
    assert one._model.text() == single._model.text()
    with pytest.raises(ValueError, match="ensemble: 0 is not a whole number from 1"):
        MLPRegressor(ensemble=0).fit(X, y)
    with pytest.raises(ValueError, match="2 members from seed 4294967295 would take seeds beyond"):
        MLPRegressor(ensemble=2, seed=2**32 - 1).fit(X, y)
