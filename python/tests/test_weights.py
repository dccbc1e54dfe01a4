import numpy as np
import pytest
from conftest import bits
from sklearn.model_selection import KFold, cross_validate

from mlptrain import MLPClassifier, MLPRegressor


@pytest.fixture(scope="module")
def class_data():
    rng = np.random.default_rng(3)
    X = rng.uniform(-1.0, 1.0, size=(45, 2))
    y = np.where(X[:, 0] + 0.3 * X[:, 1] > 0.4, "few", "many")
    return X, y


def both(regression_data, class_data):
    X, y = regression_data
    several = (X, np.c_[y, X[:, 0] * X[:, 1]])
    return [(MLPRegressor(hidden=3), regression_data), (MLPClassifier(hidden=3), class_data),
            (MLPRegressor(hidden=3), several)]


def answers(estimator, X):
    values = estimator.predict_proba(X) if isinstance(estimator, MLPClassifier) else estimator.predict(X)
    return bits(values).ravel().tolist(), float(estimator.loss_)


def same_fit(first, second, X):
    return answers(first, X) == answers(second, X)


def weights_of(n):
    return np.resize([0.5, 2.0, 1.0, 3.0], n)


def test_weights_of_one_are_none(regression_data, class_data):
    for estimator, (X, y) in both(regression_data, class_data):
        plain = estimator.fit(X, y)
        expected = answers(plain, X)
        assert answers(estimator.fit(X, y, sample_weight=np.ones(len(X))), X) == expected


# Scale, scale_target and decay="auto" are fitted to the rows that weigh something.
def test_a_row_of_weight_zero_is_the_row_dropped(regression_data, class_data):
    for estimator, (X, y) in both(regression_data, class_data):
        w = weights_of(len(X))
        # extremes that scale would fit, and the targets' maps
        targets = y.reshape(len(y), -1) if y.dtype.kind == "f" else np.zeros((len(y), 0))
        w[[np.argmin(X[:, 0]), np.argmax(X[:, 1])] + list(np.argmax(targets, axis=0))] = 0.0
        kept = w > 0
        dropped = estimator.fit(X[kept], y[kept], sample_weight=w[kept])
        expected = answers(dropped, X)
        assert answers(estimator.fit(X, y, sample_weight=w), X) == expected
        assert answers(estimator.fit(X, y), X) != expected


def test_class_weights_are_row_weights_by_class(class_data):
    X, y = class_data
    w = weights_of(len(X))
    n, few = len(y), np.count_nonzero(y == "few")
    balanced = np.where(y == "few", n / (2 * few), n / (2 * (n - few)))
    cases = [
        ({"few": 1.0, "many": 1.0}, None, None),
        ({"few": 2.5}, w, w * np.where(y == "few", 2.5, 1.0)),
        ("balanced", None, balanced),
        ("balanced", w, w * balanced),
    ]
    for class_weight, sample_weight, as_rows in cases:
        weighted = MLPClassifier(hidden=3, class_weight=class_weight).fit(X, y, sample_weight=sample_weight)
        assert same_fit(weighted, MLPClassifier(hidden=3).fit(X, y, sample_weight=as_rows), X), class_weight


@pytest.mark.parametrize("sample_weight, message", [
    (np.ones(3), "sample_weight holds 3 values for the"),
    (np.full((45, 1), 1.0), "sample_weight holds 45 values for the 45 rows"),
    (np.resize([1.0, -1.0], 45), "not a finite number from 0 up"),
    (np.resize([1.0, np.nan], 45), "not a finite number from 0 up"),
    (np.resize([1.0, np.inf], 45), "not a finite number from 0 up"),
    (np.zeros(45), "every row weighs 0"),
])
def test_sample_weight_is_refused(regression_data, class_data, sample_weight, message):
    for estimator, (X, y) in both(regression_data, class_data):
        X, y = X[:45], y[:45]
        with pytest.raises(ValueError, match=message):
            estimator.fit(X, y, sample_weight=sample_weight)
        assert not hasattr(estimator, "loss_")


@pytest.mark.parametrize("class_weight, message", [
    ({"some": 1.0}, "class_weight: 'some' is not a label of y"),
    ({"few": -1.0}, "the weight -1.0 of 'few' is not a finite number from 0 up"),
    ({"few": "2"}, "the weight '2' of 'few' is not a finite number"),
    ("even", "'even' is not None, 'balanced' or a dict"),
    ({"few": 0.0, "many": 0.0}, "every row weighs 0"),
])
def test_class_weight_is_refused(class_data, class_weight, message):
    with pytest.raises(ValueError, match=message):
        MLPClassifier(class_weight=class_weight).fit(*class_data)


# The toolkit's cross-validation hands each fold's rows their weights.
def test_a_fold_fits_its_rows_with_their_weights(class_data):
    X, y = class_data
    w = weights_of(len(X))
    folds = KFold(3)
    estimator = MLPClassifier(hidden=3, class_weight={"few": 2.0})
    done = cross_validate(estimator, X, y, cv=folds, fit_params={"sample_weight": w}, return_estimator=True)
    train, _ = next(folds.split(X))
    direct = MLPClassifier(hidden=3, class_weight={"few": 2.0}).fit(X[train], y[train], sample_weight=w[train])
    assert same_fit(done["estimator"][0], direct, X)
