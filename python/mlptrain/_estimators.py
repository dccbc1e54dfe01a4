import os
import warnings

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
from sklearn.exceptions import ConvergenceWarning
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted

from . import _core

# The longest class name a network file keeps.
_MAX_NAME_BYTES = 4096


class _Network(BaseEstimator):
    """What both estimators share: the parameters, the fit's end, the model's file."""

    def __init__(self, hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads):
        self.hidden = hidden
        self.solver = solver
        self.decay = decay
        self.max_iter = max_iter
        self.tol = tol
        self.rel_tol = rel_tol
        self.seed = seed
        self.scale = scale
        self.threads = threads

    def _settings(self, scale_target):
        parameters = dict(hidden=self.hidden, solver=self.solver, decay=self.decay, max_iter=self.max_iter,
                          tol=self.tol, rel_tol=self.rel_tol, seed=self.seed, scale=self.scale,
                          scale_target=scale_target, threads=self.threads)
        try:
            return _core.settings(**parameters)
        except TypeError as error:  # a value the binding cannot take, as a negative seed
            raise ValueError(f"{type(self).__name__}: a parameter out of its type's range: {parameters} "
                             "(hidden, max_iter, seed from 0 to 4294967295 and threads whole numbers)") from error

    def _keep(self, model):
        if not np.all(np.isfinite(model.weights)):
            raise RuntimeError(f"{type(self).__name__}: the fit ended with weights that are not finite "
                               f"numbers ({model.end}); try scale=True, a decay or another solver")
        if model.end == "iteration limit":
            warnings.warn(f"{type(self).__name__}: max_iter={self.max_iter} iterations ended the fit "
                          "before the gradient test was met", ConvergenceWarning)
        self._model = model
        self.n_iter_ = model.n_iter
        self.loss_ = model.loss

    def _rows(self, X):
        check_is_fitted(self)
        return self._validate_data(X, reset=False, dtype=np.float64, order="C")

    def save(self, path):
        """Writes the network file that mlppredict reads."""
        check_is_fitted(self)
        with open(os.fspath(path), "wb") as file:
            file.write(self._model.text())

    # The model is kept as the text of its network file, which reads back to the same doubles.
    def __getstate__(self):
        state = dict(super().__getstate__())  # a copy: it may be the live __dict__
        if "_model" in state:
            state["_model"] = state["_model"].text()
        return state

    def __setstate__(self, state):
        if "_model" in state:
            state = dict(state, _model=_core.from_text(state["_model"], "the pickled network"))
        super().__setstate__(state)


class MLPRegressor(RegressorMixin, _Network):
    """A regression network: one linear output, the sum of squared errors.

    Parameters (mlptrain's options of the same names):
    hidden: the hidden units (10). solver: "lbfgs" (default), "bfgs" or
    "descent". decay: the weight decay (0.0). max_iter: the iteration limit
    (1000; 0: none). tol: the gradient's root mean square that ends the fit
    (1e-3). rel_tol: the relative stop rule (0.0: off). seed: the start
    point's (1). scale: inputs mapped to [0, 1] by the training rows (True).
    scale_target: targets mapped to [0, 1] for the fit, outputs mapped back
    (True). threads: threads of each pass (1); the bits do not depend on it.
    """

    def __init__(self, hidden=10, solver="lbfgs", decay=0.0, max_iter=1000, tol=1e-3, rel_tol=0.0, seed=1,
                 scale=True, scale_target=True, threads=1):
        super().__init__(hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads)
        self.scale_target = scale_target

    def fit(self, X, y):
        X, y = self._validate_data(X, y, dtype=np.float64, order="C", y_numeric=True)
        self._keep(_core.fit_regressor(X, np.ascontiguousarray(y, dtype=np.float64),
                                       self._settings(self.scale_target)))
        return self

    def predict(self, X):
        X = self._rows(X)
        return self._model.outputs(X)


class MLPClassifier(ClassifierMixin, _Network):
    """A classifier: one output per class, softmax, the summed cross-entropy.

    classes_ holds the labels as given, sorted; predict_proba's columns are
    in their order. The parameters are MLPRegressor's, without scale_target.
    """

    def __init__(self, hidden=10, solver="lbfgs", decay=0.0, max_iter=1000, tol=1e-3, rel_tol=0.0, seed=1,
                 scale=True, threads=1):
        super().__init__(hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads)

    def fit(self, X, y):
        X, y = self._validate_data(X, y, dtype=np.float64, order="C")
        check_classification_targets(y)
        classes, numbers = np.unique(y, return_inverse=True)
        if len(classes) < 2:
            raise ValueError(f"MLPClassifier: y holds 1 class ({classes[0]!r}): "
                             "a classifier needs samples of two classes at least")
        self.classes_ = classes
        self._keep(_core.fit_classifier(X, numbers.astype(np.float64), _names(classes),
                                        self._settings(False)))
        return self

    def predict_proba(self, X):
        X = self._rows(X)
        return self._model.probabilities(X)

    def predict(self, X):
        X = self._rows(X)
        return self.classes_[self._model.classes(X)]


def _names(classes):
    """The labels as the network file names them; class numbers when their text would not tell them apart."""
    names = [str(label) for label in classes]
    fits = all(0 < len(name.encode()) <= _MAX_NAME_BYTES for name in names)
    if fits and len(set(names)) == len(names):
        return names
    return [str(k) for k in range(len(classes))]


def load(path):
    """The fitted estimator of a network file that mlptrain --save (or save) wrote.

    A classifier's classes_ are the file's class names, strings; the other
    parameters keep their defaults, as the file does not hold them.
    """
    with open(os.fspath(path), "rb") as file:
        model = _core.from_text(file.read(), os.fspath(path))
    if model.classifier:
        estimator = MLPClassifier(hidden=model.hidden)
        estimator.classes_ = np.array(model.class_names)
    else:
        estimator = MLPRegressor(hidden=model.hidden)
    estimator._model = model
    estimator.n_features_in_ = model.inputs
    estimator.n_iter_ = 0
    return estimator
