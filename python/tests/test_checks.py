from sklearn.utils.estimator_checks import parametrize_with_checks

from mlptrain import MLPClassifier, MLPRegressor


@parametrize_with_checks([MLPRegressor(), MLPClassifier()])
def test_the_toolkit_checks_pass(estimator, check):
    check(estimator)
