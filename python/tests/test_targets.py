import numpy as np
from conftest import bits, network_part, run

from mlptrain import MLPRegressor


def write_targets(path, X, Y):
    """A data file of several targets: its 'targets K' line, then X's rows with Y's, every double's 17 digits."""
    with open(path, "w") as file:
        file.write(f"targets {Y.shape[1]}\n{X.shape[1]} {X.shape[0]}\n")
        for row in np.column_stack([X, Y]):
            file.write(" ".join("%.17g" % value for value in row) + "\n")


def test_y_of_several_columns_fits_the_programs_network_and_predicts_a_column_each(programs, regression_data,
                                                                                     tmp_path):
    X, y = regression_data
    Y = np.column_stack([y, X[:, 0] - 2.0 * X[:, 2], 10.0 * X[:, 1]])
    write_targets(tmp_path / "train.dat", X, Y)
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "3", "--max-iter", "200", "--quiet", "--scale",
        "--save", tmp_path / "cli.net", tmp_path / "train.dat")
    ours = MLPRegressor(hidden=3, max_iter=200, threads=3).fit(X, Y)
    ours.save(tmp_path / "ours.net")
    assert network_part((tmp_path / "ours.net").read_bytes()) == network_part((tmp_path / "cli.net").read_bytes())
    predicted = ours.predict(X)
    assert predicted.shape == (60, 3)
    lines = run(programs["mlppredict"], tmp_path / "cli.net", tmp_path / "train.dat").splitlines()[:-1]
    assert np.array_equal(bits(predicted), bits([[float(value) for value in line.split()] for line in lines]))


def test_y_of_one_column_is_one_target(regression_data):
    X, y = regression_data
    column = MLPRegressor(hidden=3, max_iter=50).fit(X, y.reshape(-1, 1))
    plain = MLPRegressor(hidden=3, max_iter=50).fit(X, y)
    assert column.predict(X).shape == (60,)
    assert np.array_equal(bits(column.predict(X)), bits(plain.predict(X)))
