import pickle
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest
from sklearn.exceptions import ConvergenceWarning, DataConversionWarning
from conftest import bits, network_part, run, write_data

import mlptrain
from mlptrain import MLPClassifier, MLPRegressor


@pytest.fixture(scope="module")
def iris(source):
    # round_trip: the parser that reads each number to the double the C library's strtod gives
    table = pd.read_csv(source / "examples" / "iris.csv", float_precision="round_trip")
    return table.iloc[:, :4].to_numpy(), table.iloc[:, 4].to_numpy()


def answers(estimator, X):
    if isinstance(estimator, MLPClassifier):
        return bits(estimator.predict_proba(X)), list(estimator.predict(X))
    return bits(estimator.predict(X)), None


def assert_same_answers(first, second, X):
    (values, classes), (other_values, other_classes) = answers(first, X), answers(second, X)
    assert np.array_equal(values, other_values)
    assert classes == other_classes


def fitted(regression_data, iris):
    return [MLPRegressor(hidden=4).fit(*regression_data), MLPClassifier(hidden=4).fit(*iris)]


def test_a_pickle_keeps_the_predictions_bit_for_bit(regression_data, iris):
    for estimator, (X, _) in zip(fitted(regression_data, iris), [regression_data, iris]):
        copy = pickle.loads(pickle.dumps(estimator))
        assert_same_answers(copy, estimator, X)
        assert copy.get_params() == estimator.get_params()
        assert copy.n_iter_ == estimator.n_iter_


def predicted_by_mlppredict(programs, network, X, tmp_path, *options):
    data = tmp_path / "rows.dat"
    write_data(data, X)
    return run(programs["mlppredict"], "--no-targets", *options, network, data).splitlines()


def test_mlppredict_reads_a_saved_network_and_predicts_the_same_bits(programs, regression_data, iris, tmp_path):
    regressor, classifier = fitted(regression_data, iris)
    X = regression_data[0]
    regressor.save(tmp_path / "regressor.net")
    lines = predicted_by_mlppredict(programs, tmp_path / "regressor.net", X, tmp_path)
    assert np.array_equal(bits([float(line) for line in lines]), bits(regressor.predict(X)))
    X = iris[0]
    classifier.save(tmp_path / "classifier.net")
    lines = predicted_by_mlppredict(programs, tmp_path / "classifier.net", X, tmp_path, "--proba")
    assert [line.split(",")[0] for line in lines] == list(classifier.predict(X))
    probabilities = [[float(value) for value in line.split(",")[1:]] for line in lines]
    assert np.array_equal(bits(probabilities), bits(classifier.predict_proba(X)))


@pytest.mark.parametrize("scaled", [False, True])
def test_a_fit_is_the_programs_fit_and_load_reads_its_network(programs, regression_data, tmp_path, scaled):
    X, y = regression_data
    write_data(tmp_path / "train.dat", X, y)
    scaling = ["--scale", "--scale-target"] if scaled else ["--no-scale-target"]
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "4", "--seed", "3", "--max-iter", "300", "--quiet",
        *scaling, "--save", tmp_path / "cli.net", tmp_path / "train.dat", tmp_path / "train.dat")
    ours = MLPRegressor(hidden=4, seed=3, max_iter=300, scale=scaled, scale_target=scaled).fit(X, y)
    ours.save(tmp_path / "ours.net")
    assert network_part((tmp_path / "ours.net").read_bytes()) == network_part((tmp_path / "cli.net").read_bytes())
    loaded = mlptrain.load(tmp_path / "cli.net")
    assert (loaded.n_features_in_, loaded.n_iter_, hasattr(loaded, "loss_")) == (3, 0, False)
    lines = predicted_by_mlppredict(programs, tmp_path / "cli.net", X, tmp_path)
    assert np.array_equal(bits(loaded.predict(X)), bits([float(line) for line in lines]))


def test_load_reads_a_classifier_the_program_saved(programs, source, iris, tmp_path):
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "4", "--max-iter", "200", "--quiet", "--scale",
        "--task", "classify", "--save", tmp_path / "cli.net", source / "examples" / "iris.csv", source / "examples" / "iris.csv")
    loaded = mlptrain.load(tmp_path / "cli.net")
    ours = MLPClassifier(hidden=4, max_iter=200).fit(*iris)
    assert (loaded.n_features_in_, loaded.n_iter_, hasattr(loaded, "loss_")) == (4, 0, False)
    assert list(loaded.classes_) == list(ours.classes_)
    assert_same_answers(loaded, ours, iris[0])
    lines = predicted_by_mlppredict(programs, tmp_path / "cli.net", iris[0], tmp_path)
    assert lines == list(loaded.predict(iris[0]))


def test_the_program_numbers_a_tables_classes_as_the_module_does(programs, source, tmp_path):
    # Their first appearance is owl, cat, dog: both number them in byte order.
    pets = source / "tests" / "data" / "split" / "pets.csv"
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "3", "--max-iter", "200", "--quiet", "--scale",
        "--save", tmp_path / "cli.net", pets, pets)
    loaded = mlptrain.load(tmp_path / "cli.net")
    table = pd.read_csv(pets, float_precision="round_trip")
    X, y = table.iloc[:, :2].to_numpy(), table.iloc[:, 2].to_numpy()
    ours = MLPClassifier(hidden=3, max_iter=200).fit(X, y)
    assert list(loaded.classes_) == list(ours.classes_) == ["cat", "dog", "owl"]
    assert_same_answers(loaded, ours, X)


def test_class_names_that_are_not_utf8_load_escaped_and_save_as_their_bytes(programs, tmp_path):
    # Latin-1, as old spreadsheets export it; the escapes are Python's surrogateescape.
    (tmp_path / "drinks.csv").write_bytes(b"sugar,drink\n0,caf\xe9\n0.2,caf\xe9\n1,tea\n0.9,tea\n")
    X, labels = [[0.0], [0.2], [1.0], [0.9]], ["caf\udce9", "caf\udce9", "tea", "tea"]
    run(programs["mlptrain"], "--solver", "lbfgs", "--hidden", "2", "--max-iter", "200", "--quiet", "--scale",
        "--task", "classify", "--save", tmp_path / "cli.net", tmp_path / "drinks.csv", tmp_path / "drinks.csv")
    loaded = mlptrain.load(tmp_path / "cli.net")
    assert list(loaded.classes_) == ["caf\udce9", "tea"]
    assert list(loaded.predict(X)) == labels
    # The table's column and target names, as the program keeps them.
    table = pd.DataFrame(X, columns=["sugar"]), pd.Series(labels, name="drink")
    ours = MLPClassifier(hidden=2, max_iter=200).fit(*table)
    for estimator in (loaded, pickle.loads(pickle.dumps(loaded))):
        estimator.save(tmp_path / "again.net")
        assert (tmp_path / "again.net").read_bytes() == (tmp_path / "cli.net").read_bytes()
    ours.save(tmp_path / "ours.net")
    assert network_part((tmp_path / "ours.net").read_bytes()) == network_part((tmp_path / "cli.net").read_bytes())


def test_rows_whose_logits_overflow_have_no_class(tmp_path):
    # Class a's logit, 1e308 * (sigmoid(x) + 1), is infinite for a large x.
    (tmp_path / "huge.net").write_text("mlptrain-network 2\ntask classify\ninputs 1\nhidden 1\nclasses 2\na\nb\n"
                                       "scaling none\nweights 6\n1 0\n1e308 1e308\n0 0\n")
    estimator = mlptrain.load(tmp_path / "huge.net")
    X, y = [[-50.0], [50.0], [60.0]], ["a", "a", "a"]
    probabilities = estimator.predict_proba(X)
    assert probabilities[0].tolist() == [1.0, 0.0] and np.isnan(probabilities[1:]).all()
    with pytest.raises(ValueError, match=r"^MLPClassifier: 2 of 3 rows have no class: the network's outputs for "
                                         r"them are not finite numbers \(are its weights too large"):
        estimator.predict(X)
    assert list(estimator.predict(X[:1])) == ["a"]
    assert (estimator.score(X, y), estimator.score(X, y, sample_weight=[2.0, 1.0, 1.0])) == (1 / 3, 0.5)
    # y as a column, as the toolkit's scorers take it; labels of another type are wrong.
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        warnings.simplefilter("ignore", DataConversionWarning)
        assert (estimator.score(X, np.array(y).reshape(-1, 1)), estimator.score(X, [0, 0, 0])) == (1 / 3, 0.0)


def test_load_refuses_a_damaged_file_with_its_line(tmp_path):
    (tmp_path / "bad.net").write_text("mlptrain-network 1\ninputs 2\nhidden zero\n")
    with pytest.raises(ValueError, match=r"bad.net:3: 'zero' is not a whole number"):
        mlptrain.load(tmp_path / "bad.net")
    with pytest.raises(OSError):
        mlptrain.load(tmp_path / "missing.net")


def test_fits_on_several_threads_are_the_fits_of_one(regression_data):
    # Short fits of many weights: the start points' draws of the threads overlap.
    X, y = regression_data

    def predictions(seed):
        return MLPRegressor(hidden=3000, seed=seed, max_iter=1).fit(X, y).predict(X)

    seeds = range(1, 41)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        alone = [predictions(seed) for seed in seeds]
        with ThreadPoolExecutor(max_workers=8) as pool:
            together = list(pool.map(predictions, seeds))
    for one, other in zip(alone, together):
        assert np.array_equal(bits(one), bits(other))


def test_a_frame_from_pandas_fits_with_its_column_names(source):
    frame = pd.read_csv(source / "examples" / "iris.csv")
    X, y = frame.drop(columns="Species"), frame["Species"]
    estimator = MLPClassifier().fit(X, y)
    assert list(estimator.feature_names_in_) == list(X.columns)
    probabilities = estimator.predict_proba(X)
    assert probabilities.shape == (150, 3)
    assert np.allclose(probabilities.sum(axis=1), 1.0)
    assert estimator.score(X, y) > 0.9


def tampered(estimator, **attributes):
    """The pickle of a copy of the estimator with the attributes set, or removed where None."""
    copy = pickle.loads(pickle.dumps(estimator))
    for name, value in attributes.items():
        if value is None:
            delattr(copy, name)
        else:
            setattr(copy, name, value)
    return pickle.dumps(copy)


def test_a_pickle_that_does_not_hold_together_is_refused(regression_data, iris):
    regressor, classifier = fitted(regression_data, iris)
    for pickled, problem in [
        (tampered(regressor, n_features_in_=2), "n_features_in_ is 2, the network has 3 inputs"),
        (tampered(classifier, classes_=classifier.classes_[:2]), "classes_ holds 2 labels, the network 3 classes"),
        (tampered(regressor, _model=classifier._model), "the network is a classifier"),
        (tampered(regressor, _model=None), "loss_, n_features_in_, n_iter_ without a network"),
    ]:
        with pytest.raises(ValueError, match=f"^MLP[a-zA-Z]+: the pickled estimator does not hold together: {problem}$"):
            pickle.loads(pickled)


def test_a_default_fit_ends_by_a_stop_rule_without_a_warning(regression_data, iris):
    with warnings.catch_warnings():
        warnings.simplefilter("error", ConvergenceWarning)
        fits = [MLPRegressor().fit(*regression_data), MLPClassifier().fit(*iris)]
    assert [fit._model.end for fit in fits] == ["converged", "small decrease"]


@pytest.mark.parametrize("parameters, end", [
    ({"decay": np.inf}, "diverged"),
    ({"max_iter": 1}, "iteration limit"),
    ({"tol": 10.0}, "converged"),
    ({"rel_tol": 0.5, "tol": 1e-12}, "small decrease"),
])
def test_every_fit_that_did_not_converge_warns_naming_its_end(regression_data, parameters, end):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        estimator = MLPRegressor(hidden=3, **parameters).fit(*regression_data)
    assert estimator._model.end == end
    warned = [str(warning.message) for warning in caught if warning.category is ConvergenceWarning]
    if end in ("converged", "small decrease"):
        assert warned == []
    else:
        assert len(warned) == 1 and f" at iteration {estimator.n_iter_} ('{end}'): " in warned[0]
