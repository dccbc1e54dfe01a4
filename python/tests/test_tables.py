import csv
import pickle
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.compose import ColumnTransformer
from sklearn.impute import SimpleImputer
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import OneHotEncoder
from conftest import bits, run

import mlptrain
from mlptrain import MLPClassifier

# pets.csv: row names, a column of words, NA and empty cells in every input column, class names as targets.
# words/train.csv: the same of a regression.
TABLES = {
    "classify": ("pets.csv", ["--impute", "median"], ["--hidden", "2", "--scale", "--decay", "0"]),
    "regress": ("train.csv", ["--impute", "mean"], ["--hidden", "3", "--scale", "--scale-target", "--max-iter", "40"]),
}


def trained(programs, source, tmp_path, task, imputed=True):
    """The table's path and the network mlptrain saved of it; not imputed, of the rows without a missing cell."""
    table, impute, options = TABLES[task]
    path = source / "tests" / "data" / "words" / table
    run(programs["mlptrain"], "--solver", "lbfgs", "--quiet", *(impute if imputed else ["--drop-missing"]),
        *options, "--save", tmp_path / "net", path)
    return path, tmp_path / "net"


def frame(path):
    """The table as pandas reads it: NA and empty cells NaN, the doubles strtod reads."""
    return pd.read_csv(path, index_col=0, keep_default_na=False, na_values=["NA", ""], float_precision="round_trip")


def answers(estimator, X):
    return estimator.predict_proba(X) if isinstance(estimator, MLPClassifier) else estimator.predict(X)


def predicted_by_mlppredict(programs, network, table, *options):
    """mlppredict's answer columns of a table: the probabilities or the output, the last fields of each row."""
    done = subprocess.run([programs["mlppredict"], *options, network, table], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(done.stdout.splitlines()))
    header = rows[0]
    first = header.index("predicted") + 1 if "predicted" in header else header.index("output")
    return np.array([[float(value) for value in row[first:]] for row in rows[1:]]).squeeze(), done.stderr


@pytest.mark.parametrize("task", TABLES)
def test_a_table_network_predicts_from_a_frame_the_bits_of_mlppredict(programs, source, tmp_path, task):
    table, network = trained(programs, source, tmp_path, task)
    expected, _ = predicted_by_mlppredict(programs, network, table, *(["--proba"] if task == "classify" else []))
    X = frame(table)
    loaded = mlptrain.load(network)
    reordered = X[X.columns[::-1]].assign(note="extra")
    for estimator, rows in [(loaded, X), (loaded, reordered), (pickle.loads(pickle.dumps(loaded)), X)]:
        assert np.array_equal(bits(answers(estimator, rows)), bits(expected))
    if task == "classify":
        assert list(loaded.predict(reordered)) == list(X["kind"])
        assert loaded.score(X, X["kind"]) == 1.0


def test_a_network_of_a_table_without_a_header_row_takes_the_frames_columns_by_position(programs, source, tmp_path):
    # The table without its header row and row names.
    lines = [line.split(",", 1)[1] for line in (source / "tests" / "data" / "words" / "train.csv").open()][1:]
    (tmp_path / "bare.csv").write_text("".join(lines))
    run(programs["mlptrain"], "--solver", "lbfgs", "--quiet", "--hidden", "2", "--impute", "median", "--save",
        tmp_path / "net", tmp_path / "bare.csv")
    inputs = tmp_path / "inputs.csv"
    inputs.write_text("".join(line.rsplit(",", 1)[0] + "\n" for line in lines))  # without the targets
    expected, _ = predicted_by_mlppredict(programs, tmp_path / "net", inputs)
    X = pd.read_csv(inputs, header=None, keep_default_na=False, na_values=["NA", ""], float_precision="round_trip")
    loaded = mlptrain.load(tmp_path / "net")
    assert np.array_equal(bits(loaded.predict(X)), bits(expected))
    with pytest.raises(ValueError, match=r"^MLPRegressor: X has 2 columns; the network takes 3, by position, as "
                                         r"its training table had no header row$"):
        loaded.predict(X.iloc[:, :2])


def test_cells_of_other_types_give_the_same_inputs_as_the_tables_text(programs, source, tmp_path):
    table, network = trained(programs, source, tmp_path, "classify")
    X = frame(table)
    loaded = mlptrain.load(network)
    weight = X["weight"].astype(object)
    others = pd.DataFrame({
        "legs": X["legs"].astype("Int64"),  # whole numbers, pd.NA
        "colour": pd.Categorical(X["colour"]),
        "weight": weight.where(weight.notna(), None),  # Python floats and None
    }, index=X.index)
    strings = X.assign(colour=X["colour"].astype("string"), legs=X["legs"].astype(np.float32))
    for rows in (others, strings):
        assert np.array_equal(bits(loaded.predict_proba(rows)), bits(loaded.predict_proba(X)))


def test_unknown_level_zero_gives_mlppredicts_inputs_and_warning(programs, source, tmp_path):
    table, network = trained(programs, source, tmp_path, "classify")
    X = frame(table)
    X.loc[["p3", "p5"], "colour"] = ["pink", "red"]
    X.to_csv(tmp_path / "unseen.csv", na_rep="NA")
    expected, stderr = predicted_by_mlppredict(programs, network, tmp_path / "unseen.csv", "--proba",
                                               "--unknown-level", "zero")
    loaded = mlptrain.load(network).set_params(unknown_level="zero")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        probabilities = loaded.predict_proba(X)
    assert np.array_equal(bits(probabilities), bits(expected))
    assert [str(warning.message) for warning in caught] == [
        "MLPClassifier: row 'p3': column 'colour' holds 'pink', which is not one of its training levels ('black', "
        "'brown', 'green', 'white', 'yellow'): its inputs are 0, and so are those of 1 more such cell"]
    assert "column 'colour' holds 'pink'" in stderr and "1 more such cell" in stderr


def with_cell(row, column, value):
    def changed(X):
        X = X.astype({column: object})
        X.loc[row, column] = value
        return X
    return changed


@pytest.mark.parametrize("imputed, change, problem", [
    (True, lambda X: X.drop(columns=["legs", "colour"]),
     r"X lacks columns the network was trained on.\nFeature names seen at fit time, yet now missing:\n- colour\n"
     r"- legs\n$"),
    (True, lambda X: X.to_numpy(),
     r"the network takes a pandas DataFrame with named columns, .* columns 'weight', 'colour', 'legs' by name; "
     r"X is ndarray$"),
    (True, lambda X: pd.concat([X, X[["legs"]]], axis=1), r"X has 2 columns named 'legs': the network takes one$"),
    (True, lambda X: X.iloc[:0], r"X has no rows$"),
    (True, with_cell("p12", "colour", "pink"),
     r"row 'p12': column 'colour' holds 'pink', which is not one of its training levels \('black', 'brown', "
     r"'green', 'white', 'yellow'\) \(unknown_level='zero' gives it 0 in every input of the column\)$"),
    (True, with_cell("p2", "weight", "light"), r"row 'p2': column 'weight' holds 'light', which is not a number$"),
    (True, with_cell("p2", "legs", float("inf")), r"row 'p2': column 'legs' holds 'inf', which is not a number$"),
    (False, with_cell("p1", "legs", None),
     r"row 'p1': column 'legs' is empty: a missing value, which the network fills only when mlptrain --impute "
     r"trained it$"),
], ids=["missing-columns", "array", "column-twice", "no-rows", "unseen-level", "word-among-numbers", "infinity",
        "unfilled-missing-cell"])
def test_a_frame_the_network_cannot_take_is_refused(programs, source, tmp_path, imputed, change, problem):
    table, network = trained(programs, source, tmp_path, "classify", imputed)
    loaded = mlptrain.load(network)
    with pytest.raises(ValueError, match="^MLPClassifier: " + problem):
        loaded.predict(change(frame(table)))


def test_an_unknown_level_policy_is_checked_and_an_older_pickle_refuses(programs, source, tmp_path):
    table, network = trained(programs, source, tmp_path, "classify")
    loaded = mlptrain.load(network)
    with pytest.raises(ValueError, match=r"^MLPClassifier: unknown_level: 'ignore' is not 'refuse' or 'zero'$"):
        loaded.set_params(unknown_level="ignore").predict(frame(table))
    state = loaded.__getstate__()
    del state["unknown_level"]
    older = MLPClassifier.__new__(MLPClassifier)
    older.__setstate__(state)
    assert older.get_params()["unknown_level"] == "refuse"


def test_a_fit_refuses_word_columns_and_the_pipeline_it_names_fits(source):
    X = frame(source / "tests" / "data" / "words" / "pets.csv")
    X, y = X.drop(columns="kind"), X["kind"]
    with pytest.raises(ValueError, match=r"^MLPClassifier: X's column 'colour' does not hold numbers: .*OneHotEncoder"):
        MLPClassifier().fit(X, y)
    encode = ColumnTransformer([
        ("words", make_pipeline(SimpleImputer(strategy="most_frequent"), OneHotEncoder(handle_unknown="ignore")),
         ["colour"]),
    ], remainder=SimpleImputer(strategy="median"))
    pipeline = make_pipeline(encode, MLPClassifier(hidden=2)).fit(X, y)
    assert pipeline.score(X, y) > 0.9
