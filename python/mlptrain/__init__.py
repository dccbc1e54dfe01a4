"""Networks of one hidden layer of sigmoid units, fitted by mlptrain's solvers.

MLPRegressor and MLPClassifier follow the Python toolkit's estimator
conventions; load() reads a network that ``mlptrain --save`` wrote.
"""

from ._estimators import MLPClassifier, MLPRegressor, load

__all__ = ["MLPClassifier", "MLPRegressor", "load"]
