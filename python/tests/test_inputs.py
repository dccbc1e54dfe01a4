import re
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.exceptions import ConvergenceWarning

from mlptrain import MLPClassifier, MLPRegressor, _core

X = np.array([[0.0, 1.0], [1.0, 0.5], [2.0, -1.0], [3.0, 0.0]])
Y = np.array([0.0, 1.0, 1.0, 0.0])
ESTIMATORS = [MLPRegressor, MLPClassifier]


def damaged(row, column, value):
    x = X.copy()
    x[row, column] = value
    return x


@pytest.mark.parametrize("make", ESTIMATORS)
@pytest.mark.parametrize("x, y", [
    (damaged(1, 0, np.nan), Y),
    (damaged(2, 1, np.inf), Y),
    (damaged(0, 1, -np.inf), Y),
    (X[:, 0], Y),                   # a vector, not a matrix
    (X[:, :, np.newaxis], Y),       # three axes
    (X, Y[:3]),                     # a target short
    (X[:0], Y[:0]),                 # no rows
    (X, np.array([0.0, np.nan, 1.0, 0.0])),
], ids=["nan", "inf", "-inf", "vector", "3d", "short-y", "empty", "nan-y"])
def test_bad_training_data_is_a_value_error(make, x, y):
    with pytest.raises(ValueError):
        make().fit(x, y)


@pytest.mark.parametrize("make", ESTIMATORS)
@pytest.mark.parametrize("parameters", [
    {"solver": "adam"}, {"hidden": 0}, {"tol": 0.0}, {"threads": 0}, {"threads": 1025}, {"threads": 2**70},
    {"decay": -1.0}, {"decay": np.nan}, {"max_iter": -1}, {"seed": -1}, {"seed": 2**32}, {"hidden": 2.5},
    {"hidden": True}, {"seed": False}, {"scale": None}, {"scale": 1}, {"solver": None},
], ids=lambda p: "{}={!r}".format(*next(iter(p.items()))))
def test_bad_parameters_are_value_errors_that_name_only_themselves(make, parameters):
    name = next(iter(parameters))
    with pytest.raises(ValueError, match=f"^{make.__name__}: {name}: ") as error:
        make(**parameters).fit(X, Y)
    others = set(make().get_params()) - {name}
    assert not [other for other in others if re.search(rf"\b{other}\b", str(error.value))]


def test_numpy_scalars_are_parameters_as_good_as_pythons():
    typed = MLPRegressor(hidden=np.int64(3), decay=np.float64(0.01), scale=np.bool_(False), seed=np.uint32(2))
    plain = MLPRegressor(hidden=3, decay=0.01, scale=False, seed=2)
    assert np.array_equal(typed.fit(X, Y).predict(X), plain.fit(X, Y).predict(X))


@pytest.mark.parametrize("labels, message", [
    (["\ud800", "a", "\ud800", "a"], "the label '\\ud800' is not text that UTF-8 encodes"),
    (["a", 1, "a", 1], "y mixes labels of types that do not sort together (int, str)"),
], ids=["surrogate", "str-and-int"])
def test_labels_a_network_cannot_hold_are_value_errors(labels, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        MLPClassifier().fit(X, np.array(labels, dtype=object))


def fitted_state(estimator):
    return {name: value for name, value in vars(estimator).items() if name not in estimator.get_params()}


def interrupted(*arguments):
    raise KeyboardInterrupt


@pytest.mark.parametrize("parameters, x, y, fault", [
    ({"hidden": 0}, X[:, :1], np.array([0, 1, 2, 0]), ValueError),
    ({}, X[:, :1], np.zeros(4), ValueError),
    ({}, pd.DataFrame(X[:, :1], columns=["a"]), np.zeros(4), ValueError),  # would add feature_names_in_
    ({}, X[:, :1], np.array(["a", 1, "a", 1], dtype=object), ValueError),
    ({"max_iter": 1}, X[:, :1], np.array([0, 1, 2, 0]), ConvergenceWarning),  # a warning made an error
    ({}, X[:, :1], np.array([0, 1, 2, 0]), KeyboardInterrupt),
], ids=["bad-parameter", "one-class", "named-columns", "mixed-labels", "warning-as-error", "interrupted"])
def test_a_refit_that_fails_leaves_the_estimator_as_it_was(parameters, x, y, fault, monkeypatch):
    estimator = MLPClassifier(hidden=3).fit(X, Y)
    before, probabilities = fitted_state(estimator), estimator.predict_proba(X)
    if fault is KeyboardInterrupt:
        monkeypatch.setattr(_core, "fit_classifier", interrupted)
    with warnings.catch_warnings():
        warnings.simplefilter("error", ConvergenceWarning)
        with pytest.raises(fault):
            estimator.set_params(**parameters).fit(x, y)
    after = fitted_state(estimator)
    assert after.keys() == before.keys() and all(after[name] is value for name, value in before.items())
    monkeypatch.undo()
    assert np.array_equal(estimator.set_params(hidden=3, max_iter=1000).predict_proba(X), probabilities)


def test_one_row_and_a_constant_target_fit_a_regressor():
    one = MLPRegressor().fit(X[:1], Y[:1])
    assert np.allclose(one.predict(X[:1]), Y[:1], atol=1e-3)
    # The outputs have no bias: the fit's gradient test leaves them near the constant, not at it.
    flat = MLPRegressor().fit(X, np.full(4, 2.5))
    assert np.allclose(flat.predict(X), 2.5, atol=1e-2)


@pytest.mark.parametrize("y", [np.zeros(1), np.ones(4)], ids=["one-row", "one-class"])
def test_a_classifier_of_one_class_says_so(y):
    with pytest.raises(ValueError, match="1 class"):
        MLPClassifier().fit(X[:len(y)], y)


def test_classes_are_the_labels_as_given_and_order_the_probabilities():
    labels = np.array(["b", "a b", "b", "a b"], dtype=object)
    estimator = MLPClassifier(hidden=3, decay=0.0).fit(X, labels)
    assert list(estimator.classes_) == ["a b", "b"]
    assert list(estimator.predict(X)) == list(labels)
    probabilities = estimator.predict_proba(X)
    assert probabilities.shape == (4, 2)
    assert list(probabilities.argmax(axis=1)) == [1, 0, 1, 0]


def test_another_layout_or_type_of_the_same_values_fits_the_same_network():
    reference = MLPRegressor(hidden=3).fit(X, Y).predict(X)
    for x in (np.asfortranarray(X), X.astype(np.float32), X.tolist()):
        assert np.array_equal(MLPRegressor(hidden=3).fit(x, Y).predict(X), reference)
