import numpy as np
import pytest
from sklearn.exceptions import NotFittedError

from mlptrain import MLPClassifier, MLPRegressor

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
    {"solver": "adam"}, {"hidden": 0}, {"tol": 0.0}, {"threads": 0}, {"decay": -1.0}, {"max_iter": -1},
    {"seed": -1}, {"hidden": 2.5},
], ids=lambda p: next(iter(p)))
def test_bad_parameters_are_value_errors(make, parameters):
    with pytest.raises(ValueError):
        make(**parameters).fit(X, Y)


@pytest.mark.parametrize("make, methods", [
    (MLPRegressor, ["predict"]), (MLPClassifier, ["predict", "predict_proba"])])
def test_an_unfitted_or_misfed_estimator_refuses(make, methods, tmp_path):
    estimator = make()
    for method in methods:
        with pytest.raises(NotFittedError):
            getattr(estimator, method)(X)
    with pytest.raises(NotFittedError):
        estimator.save(tmp_path / "net")
    estimator.fit(X, Y)
    for method in methods:
        for x in (X[:, :1], np.hstack([X, X]), damaged(0, 0, np.nan)):
            with pytest.raises(ValueError):
                getattr(estimator, method)(x)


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
    estimator = MLPClassifier(hidden=3).fit(X, labels)
    assert list(estimator.classes_) == ["a b", "b"]
    assert list(estimator.predict(X)) == list(labels)
    probabilities = estimator.predict_proba(X)
    assert probabilities.shape == (4, 2)
    assert list(probabilities.argmax(axis=1)) == [1, 0, 1, 0]


def test_another_layout_or_type_of_the_same_values_fits_the_same_network():
    reference = MLPRegressor(hidden=3).fit(X, Y).predict(X)
    for x in (np.asfortranarray(X), X.astype(np.float32), X.tolist()):
        assert np.array_equal(MLPRegressor(hidden=3).fit(x, Y).predict(X), reference)
