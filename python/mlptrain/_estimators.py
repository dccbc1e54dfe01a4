import numbers
import os
import warnings

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
from sklearn.exceptions import ConvergenceWarning
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_consistent_length, check_is_fitted, column_or_1d

from . import _core

# The longest class name a network file keeps.
_MAX_NAME_BYTES = 4096


def _is_whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def _is_real(value):
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))


def _whole(least, most):
    return lambda value: _is_whole(value) and least <= value <= most, f"a whole number from {least} to {most}"


# Each parameter's test and what it expects; the ranges are the binding's types' and the program's.
_RULES = {
    "hidden": _whole(1, 2**31 - 1),
    "solver": (lambda value: isinstance(value, str) and value in ("lbfgs", "bfgs", "descent"),
               "'lbfgs', 'bfgs' or 'descent'"),
    "decay": (lambda value: (_is_real(value) and value >= 0.0) or (isinstance(value, str) and value == "auto"),
              "a number of 0 or more, or 'auto'"),
    "max_iter": _whole(0, 2**63 - 1),
    "tol": (lambda value: _is_real(value) and value > 0.0, "a positive number"),
    "rel_tol": (lambda value: _is_real(value) and value >= 0.0, "a number of 0 or more"),
    "seed": _whole(0, 2**32 - 1),
    "scale": (lambda value: isinstance(value, (bool, np.bool_)), "True or False"),
    "threads": _whole(1, _core.MOST_THREADS),
    "ensemble": _whole(1, 2**31 - 1),
    "unknown_level": (lambda value: isinstance(value, str) and value in ("refuse", "zero"), "'refuse' or 'zero'"),
    "activation": (lambda value: isinstance(value, str) and value in ("sigmoid", "tanh", "relu"),
                   "'sigmoid', 'tanh' or 'relu'"),
    "class_weight": (lambda value: value is None or (isinstance(value, str) and value == "balanced")
                     or isinstance(value, dict), "None, 'balanced' or a dict of label: weight"),
}
_RULES["scale_target"] = _RULES["scale"]
_RULES["output_bias"] = _RULES["scale"]

# The warning of a fit that did not converge, by its end: how the program says
# the training ended, and why. The other ends (converged, small decrease) did
# their work.
_ENDS = {
    "diverged": ("diverged", "{objective} or its gradient is not a finite number; try a smaller decay or scale=True"),
    "stalled": ("stalled", "the moves no longer change the weights"),
    "no decrease": ("stalled", f"{_core.IDLE_MOVES_TO_STALL} moves did not lower {{objective}} "
                               "since it last reached a new low"),
    "iteration limit": ("stopped", "the limit of max_iter came before the gradient's root mean square fell below tol "
                                   "or rel_tol was met"),
    "interrupted": ("interrupted", "SIGINT stopped it"),
}


# What a frame's cell can do about its column's refusal.
_REMEDIES = {
    "unknown level": " (unknown_level='zero' gives it 0 in every input of the column)",
    "missing": ": a missing value, which the network fills only when mlptrain --impute trained it",
}

# How a prediction takes a table's cells, not how the network is made: not
# the fit's, nor in the file's about pairs.
_PREDICTION_PARAMETERS = ("unknown_level",)


class _Network(BaseEstimator):
    """What both estimators share: the parameters, the fit's end, the model's file."""

    def __init__(self, hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads, unknown_level, ensemble,
                 activation):
        self.hidden = hidden
        self.solver = solver
        self.decay = decay
        self.max_iter = max_iter
        self.tol = tol
        self.rel_tol = rel_tol
        self.seed = seed
        self.scale = scale
        self.threads = threads
        self.unknown_level = unknown_level
        self.ensemble = ensemble
        self.activation = activation

    def fit(self, X, y, sample_weight=None):
        """Fits the network to the rows X and targets y, each row's term of the loss weighed by
        sample_weight (finite numbers from 0 up, not all 0; None: every row weighs 1).

        A fit that fails, or that Ctrl-C stops, leaves the estimator as it was.
        """
        before = vars(self).copy()  # the subclasses' _fitted sets what the data fix, as n_features_in_
        try:
            target_name = getattr(y, "name", None)
            model = self._fitted(X, y, sample_weight)
            self._record_making(model, target_name)
            self._keep(model)
        except BaseException:
            vars(self).clear()
            vars(self).update(before)
            raise
        return self

    def _checked(self, name):
        value = getattr(self, name)
        holds, expected = _RULES[name]
        if not holds(value):
            raise ValueError(f"{type(self).__name__}: {name}: {value!r} is not {expected}")
        return value

    def _fit_parameters(self):
        return {name: value for name, value in self.get_params().items() if name not in _PREDICTION_PARAMETERS}

    def _check_parameters(self):
        for name in self.get_params():
            self._checked(name)
        if self.seed + self.ensemble - 1 > 2**32 - 1:
            raise ValueError(f"{type(self).__name__}: ensemble: {self.ensemble} members from seed {self.seed} would "
                             f"take seeds beyond {2**32 - 1}")

    def _decay_for(self, patterns):
        """The decay of a fit to `patterns` rows: decay='auto' is the one mlptrain --solver lbfgs chooses."""
        if self.decay == "auto":
            return _core.suggested_decay(self._estimator_type == "classifier", patterns)
        return self.decay

    def _settings(self, patterns):
        parameters = {**self._fit_parameters(), "decay": self._decay_for(patterns)}
        parameters.pop("class_weight", None)  # the rows' weights carry it
        return _core.settings(**{"scale_target": False, **parameters})

    def _row_weights(self, sample_weight, rows):
        """sample_weight as the fit takes it, None for none; a value that is not a finite number from 0 up,
        or one too many or few, is refused."""
        if sample_weight is None:
            return None
        estimator = type(self).__name__
        weights = np.asarray(sample_weight, dtype=np.float64)
        if weights.ndim != 1 or len(weights) != rows:
            raise ValueError(f"{estimator}: sample_weight holds {weights.size} values for the {rows} rows of X")
        if not np.all(np.isfinite(weights) & (weights >= 0.0)):
            raise ValueError(f"{estimator}: sample_weight holds a value that is not a finite number from 0 up")
        return np.ascontiguousarray(weights)

    def _some_weight(self, weights):
        """weights, refused when every row weighs 0: no row would be fitted."""
        if weights is not None and not np.any(weights > 0.0):
            raise ValueError(f"{type(self).__name__}: every row weighs 0: no row would be fitted")
        return weights

    def _validated_training_data(self, X, y, **options):
        """X and y as the fit takes them; a frame's columns of words are refused with the way to encode them."""
        try:
            return self._validate_data(X, y, dtype=np.float64, order="C", **options)
        except ValueError as error:
            words = _word_columns(X)
            if not words:
                raise
            held = f"column {words[0]!r} does" if len(words) == 1 else f"columns {', '.join(map(repr, words))} do"
            raise ValueError(f"{type(self).__name__}: X's {held} not hold numbers: a fit takes numbers only; encode "
                             "words (and fill missing cells) first, with OneHotEncoder (and SimpleImputer) in a "
                             "ColumnTransformer before the network in a Pipeline, or train on the table with "
                             "mlptrain --impute") from error

    def _record_making(self, model, target_name):
        """The frame's column names and y's name, as a table's, and how the network was made, in its file."""
        estimator = type(self).__name__
        names = list(getattr(self, "feature_names_in_", []))
        if isinstance(target_name, str):
            names.append(target_name)
        encoded = [_encoded(name, f"{estimator}: the column name") for name in names]
        for name, text in zip(names, encoded):
            if len(text) > _MAX_NAME_BYTES:
                raise ValueError(f"{estimator}: the column name {name[:40]!r}... is longer than a network file "
                                 f"holds ({_MAX_NAME_BYTES} bytes)")
        target = encoded.pop() if isinstance(target_name, str) else b""
        # A network file names each column once, for a table to be paired with it by name.
        twice = next((name for k, name in enumerate(names[:len(encoded)]) if name and name in names[:k]), None)
        if twice is not None:
            raise ValueError(f"{estimator}: the column name {twice!r} is given twice: a network file names each "
                             f"column once")
        about = [("estimator", estimator)]
        # As mlptrain's pairs: an ensemble's count only for an ensemble, an activation only when not the
        # sigmoid, an output bias only when on, so that a plain network's file is as before them.
        parameters = self._fit_parameters()
        if self.decay == "auto":
            parameters["decay"] = f"{self._decay_for(model.patterns)!r} (auto)"
        about += [(name.replace("_", "-"), str(value)) for name, value in sorted(parameters.items())
                  if (name, value) not in (("ensemble", 1), ("activation", "sigmoid"), ("output_bias", False),
                                           ("class_weight", None))]
        about.append(("train-patterns", str(model.patterns)))
        model.set_made(encoded, target, about)

    def _keep(self, model):
        if not np.all(np.isfinite(model.weights)):
            raise RuntimeError(f"{type(self).__name__}: the fit ended with weights that are not finite "
                               f"numbers ({model.end}); try scale=True, a decay or another solver")
        if model.end in _ENDS:
            ended, why = _ENDS[model.end]
            warnings.warn(f"{type(self).__name__}: training {ended} at iteration {model.n_iter} ('{model.end}'): "
                          + why.format(objective=self._objective), ConvergenceWarning)
        self._model = model
        # An ensemble's: the most iterations any member took, and the mean of the members' objectives.
        self.n_iter_ = model.n_iter
        self.loss_ = model.loss

    def _rows(self, X):
        check_is_fitted(self)
        if self._model.encoded_columns:
            return self._table_rows(X)
        return self._validate_data(X, reset=False, dtype=np.float64, order="C")

    def _table_rows(self, X):
        """The network inputs of a frame's rows, its cells encoded by the network's columns as mlppredict
        encodes a table's."""
        estimator = type(self).__name__
        zero = self._checked("unknown_level") == "zero"
        names = [_decoded(name) for name in self._model.column_names]
        columns = _frame_columns(X, names, estimator, self._model.encoded_columns)
        if len(X) == 0:
            raise ValueError(f"{estimator}: X has no rows")
        inputs, refused, zeroed, first = self._model.encode([_cells(column) for column in columns], zero)
        if refused is not None:
            raise ValueError(_cell_problem(estimator, X, names, refused) + _REMEDIES.get(refused.kind, ""))
        if zeroed:
            others = zeroed - 1
            more = f", and so are those of {others} more such cell{'s' if others > 1 else ''}" if others else ""
            warnings.warn(_cell_problem(estimator, X, names, first) + ": its inputs are 0" + more, UserWarning)
        return inputs

    def describe(self):
        """The text mlppredict --describe prints of the network: its kind, sizes, classes, columns,
        target, scalings and how it was made."""
        check_is_fitted(self)
        return self._model.describe()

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
        state = {"unknown_level": "refuse", "activation": "sigmoid", **state}  # a pickle from before the parameters
        if "_model" in state:
            state = dict(state, _model=_core.from_text(state["_model"], "the pickled network"))
        problem = self._inconsistency(state)
        if problem:
            raise ValueError(f"{type(self).__name__}: the pickled estimator does not hold together: {problem}")
        super().__setstate__(state)

    def _inconsistency(self, state):
        """What of a fitted state does not match its network; None when it all does."""
        model = state.get("_model")
        if model is None:
            fitted = sorted(key for key in state if key.endswith("_") and not key.startswith("__"))
            return f"{', '.join(fitted)} without a network" if fitted else None
        classifier = self._estimator_type == "classifier"
        if model.classifier != classifier:
            return "the network is " + ("a classifier" if model.classifier else "a regression network")
        if state.get("activation") != model.activation:
            return f"activation is {state.get('activation')!r}, the network's units are {model.activation!r}"
        if state.get("n_features_in_") != model.features:
            return f"n_features_in_ is {state.get('n_features_in_')!r}, the network has {model.features} inputs"
        if classifier and np.shape(state.get("classes_")) != (len(model.class_names),):
            return (f"classes_ holds {np.size(state.get('classes_'))} labels, "
                    f"the network {len(model.class_names)} classes")
        return None


class MLPRegressor(RegressorMixin, _Network):
    """A regression network: one linear output, the sum of squared errors.

    A y of shape (n, K), K >= 2, fits K targets at once: one hidden layer
    shared by K linear outputs with a bias each, the squared errors summed
    over every target (mlptrain --target a,b,...); predict then gives (n, K).

    Parameters (mlptrain's options of the same names):
    hidden: the hidden units (10). solver: "lbfgs" (default), "bfgs" or
    "descent". decay: the weight decay, or "auto" (the default): the decay
    mlptrain --solver lbfgs gives a fit by default, 0.01 on the mapped
    targets here.
    max_iter: the iteration limit (10000; 0: none), a safety net: a fit ends
    by tol or rel_tol long before it. tol: the gradient's root mean square
    that ends the fit (1e-3). rel_tol: the relative stop rule (1e-6: three
    iterations in a row that change the objective by less than that share
    of it end the fit, converged; 0: off). seed: the start
    point's (1). scale: inputs mapped to [0, 1] by the training rows (True).
    scale_target: targets mapped to [0, 1] for the fit, outputs mapped back
    (True). output_bias: the output has a bias of its own, one more weight,
    and the decay leaves every bias alone, as mlptrain --output-bias (False).
    threads: threads of each pass (1, at most 1024); the bits do not
    depend on it. ensemble: K networks fitted from the seeds seed, seed + 1,
    ..., seed + K - 1, their outputs averaged as mlptrain --ensemble K
    averages them (1: one network); n_iter_ is then the most iterations a
    member took, loss_ the mean of the members' objectives. activation: the
    hidden units' function, "sigmoid" (the default), "tanh" or "relu", as
    mlptrain --activation. unknown_level: what a loaded network that encodes words
    makes of a level its training rows lacked: "refuse" (the default,
    ValueError) or "zero" (the column's inputs 0, with a warning).
    """

    _objective = "the training error"

    def __init__(self, hidden=10, solver="lbfgs", decay="auto", max_iter=10000, tol=1e-3, rel_tol=1e-6, seed=1,
                 scale=True, scale_target=True, threads=1, unknown_level="refuse", ensemble=1, activation="sigmoid",
                 output_bias=False):
        super().__init__(hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads, unknown_level, ensemble,
                         activation)
        self.scale_target = scale_target
        self.output_bias = output_bias

    def __setstate__(self, state):
        super().__setstate__({"output_bias": False, **state})  # a pickle from before the parameter

    def _inconsistency(self, state):
        model = state.get("_model")
        if model is not None and not model.classifier and model.output_bias != state.get("output_bias"):
            return f"output_bias is {state.get('output_bias')!r}, the network's is {model.output_bias}"
        return super()._inconsistency(state)

    def _fitted(self, X, y, sample_weight):
        self._check_parameters()
        X, y = self._validated_training_data(X, y, y_numeric=True, multi_output=True)
        # A y of one column is one target, as one of shape (n,) is.
        if y.ndim == 2 and y.shape[1] == 1:
            y = y[:, 0]
        if y.ndim == 2 and self.output_bias:
            raise ValueError(f"{type(self).__name__}: output_bias: the outputs of several targets have biases "
                             f"already")
        weights = self._some_weight(self._row_weights(sample_weight, len(X)))
        return _core.fit_regressor(X, np.ascontiguousarray(y, dtype=np.float64), self._settings(_fitted_rows(weights, X)),
                                   weights)

    def predict(self, X):
        X = self._rows(X)
        return self._model.outputs(X)

    def _more_tags(self):
        return {"multioutput": True}


class MLPClassifier(ClassifierMixin, _Network):
    """A classifier: one output per class, softmax, the summed cross-entropy.

    classes_ holds the labels as given, sorted; predict_proba's columns are
    in their order. The parameters are MLPRegressor's, without scale_target;
    decay="auto" is 0.3 n / (n + 50) for n training rows, as mlptrain
    --solver lbfgs regularises a classifier; an ensemble averages its members' class
    probabilities. class_weight weighs each class's rows, times their
    sample_weight: None (every class 1), "balanced" (n / (K n_c) for the n
    rows of K classes, n_c of class c) or a dict {label: weight} (the others 1),
    as mlptrain --class-weight does.
    """

    _objective = "the training loss"

    def __init__(self, hidden=10, solver="lbfgs", decay="auto", max_iter=10000, tol=1e-3, rel_tol=1e-6, seed=1,
                 scale=True, threads=1, unknown_level="refuse", ensemble=1, activation="sigmoid", class_weight=None):
        super().__init__(hidden, solver, decay, max_iter, tol, rel_tol, seed, scale, threads, unknown_level, ensemble,
                         activation)
        self.class_weight = class_weight

    def _fitted(self, X, y, sample_weight):
        self._check_parameters()
        X, y = self._validated_training_data(X, y)
        classes, numbers = _classes(y)
        weights = self._row_weights(sample_weight, len(X))
        factors = self._class_factors(classes, numbers)
        if factors is not None:
            weights = factors[numbers] if weights is None else weights * factors[numbers]
        weights = self._some_weight(weights)
        model = _core.fit_classifier(X, numbers.astype(np.float64), _names(classes),
                                     self._settings(_fitted_rows(weights, X)), weights)
        self.classes_ = classes
        return model

    def _class_factors(self, classes, numbers):
        """Each class's factor in its rows' weights, by class number; None for class_weight=None."""
        if self.class_weight is None:
            return None
        if isinstance(self.class_weight, str):
            return len(numbers) / (len(classes) * np.bincount(numbers, minlength=len(classes)).astype(np.float64))
        factors = np.ones(len(classes))
        for label, weight in self.class_weight.items():
            places = [k for k, name in enumerate(classes) if name == label]
            if not places:
                raise ValueError(f"MLPClassifier: class_weight: {label!r} is not a label of y "
                                 f"({', '.join(map(repr, classes[:10]))})")
            if not (_is_real(weight) and np.isfinite(weight) and weight >= 0.0):
                raise ValueError(f"MLPClassifier: class_weight: the weight {weight!r} of {label!r} is not a finite "
                                 "number from 0 up")
            factors[places[0]] = weight
        return factors

    def predict_proba(self, X):
        X = self._rows(X)
        return self._model.probabilities(X)

    def _class_numbers(self, X):
        """Each row's most probable class; -1 for one that has none."""
        X = self._rows(X)
        return self._model.classes(X)

    def predict(self, X):
        """The most probable label of each row; ValueError when a row has none (see score)."""
        numbers = self._class_numbers(X)
        lost = np.count_nonzero(numbers < 0)
        if lost:
            raise ValueError(f"MLPClassifier: {lost} of {len(numbers)} rows have no class: the network's outputs "
                             "for them are not finite numbers (are its weights too large for these inputs?)")
        return self.classes_[numbers]

    def score(self, X, y, sample_weight=None):
        """The mean accuracy on the rows X of labels y. A row without a class, whose
        probabilities are NaN as its network's outputs are not finite numbers, counts
        wrong, as in the program's Class Error.
        """
        y = column_or_1d(y, warn=True)
        numbers = self._class_numbers(X)
        check_consistent_length(numbers, y, sample_weight)
        # Compared as Python objects, label by label: a label of another type is
        # wrong, not an array comparison numpy refuses.
        predicted = self.classes_[np.maximum(numbers, 0)].astype(object)
        right = (numbers >= 0) & (predicted == y.astype(object))
        return float(np.average(right, weights=sample_weight))


def _fitted_rows(weights, X):
    """The rows that a fit takes part in: those of a weight other than 0, as if the others were dropped."""
    return len(X) if weights is None else int(np.count_nonzero(weights))


def _word_columns(X):
    """The names of a frame's columns that do not hold numbers (nor True and False)."""
    if not hasattr(X, "dtypes") or not hasattr(X, "columns"):
        return []
    from pandas.api.types import is_numeric_dtype
    return [name for name, dtype in X.dtypes.items() if not is_numeric_dtype(dtype)]


def _frame_columns(X, names, estimator, encoded):
    """X's columns of the network's columns: by name, in any order, others left out; by position when the
    network's columns have no names (a table without a header row)."""
    if not hasattr(X, "columns") or not hasattr(X, "iloc"):
        shown = ", ".join(repr(_decoded(name)) for name in encoded)
        raise ValueError(f"{estimator}: the network takes a pandas DataFrame with named columns, as it encodes "
                         f"the cells (words, missing cells) of its columns {shown} by name; X is {type(X).__name__}")
    if not any(names):
        if X.shape[1] != len(names):
            raise ValueError(f"{estimator}: X has {X.shape[1]} columns; the network takes {len(names)}, by "
                             "position, as its training table had no header row")
        return [X.iloc[:, j] for j in range(len(names))]
    given = list(X.columns)
    missing = [name for name in names if name not in given]
    if missing:
        listed = "".join(f"- {name}\n" for name in missing)
        raise ValueError(f"{estimator}: X lacks columns the network was trained on.\n"
                         f"Feature names seen at fit time, yet now missing:\n{listed}")
    twice = next((name for name in names if given.count(name) > 1), None)
    if twice is not None:
        raise ValueError(f"{estimator}: X has {given.count(twice)} columns named {twice!r}: the network takes one")
    return [X[name] for name in names]


def _cells(column):
    """A column's cells as a table holds them, as text; a missing one (None, NaN, NA, NaT) empty."""
    missing = column.isna().to_numpy()
    return [b"" if lost else _cell_text(value) for value, lost in zip(column.tolist(), missing)]


def _cell_text(value):
    """A cell's text: a string as it is, a number in digits that read back to it, anything else as str() writes it."""
    if isinstance(value, str):
        text = value
    elif isinstance(value, (bool, np.bool_)):
        text = str(value)
    elif isinstance(value, numbers.Integral):
        text = str(int(value))
    elif isinstance(value, numbers.Real):
        text = repr(float(value))
    else:
        text = str(value)
    return text.encode("utf-8", "surrogateescape")


def _cell_problem(estimator, X, names, problem):
    """Where a cell is and what its column makes of it: the frame's row by its index label, the column by name."""
    label = X.index[problem.row]
    label = label.item() if isinstance(label, np.generic) else label
    name = names[problem.column]
    return f"{estimator}: row {label!r}: column {repr(name) if name else problem.column + 1} {problem.text}"


def _classes(y):
    """The labels of a classification, sorted, and each row's number among them."""
    try:
        classes, numbers = np.unique(y, return_inverse=True)
    except TypeError as error:
        kinds = sorted({type(label).__name__ for label in y})
        raise ValueError(f"MLPClassifier: y mixes labels of types that do not sort together ({', '.join(kinds)}): "
                         "give labels of one type") from error
    check_classification_targets(y)
    if len(classes) < 2:
        raise ValueError(f"MLPClassifier: y holds 1 class ({classes[0]!r}): "
                         "a classifier needs samples of two classes at least")
    return classes, numbers


# A network file's class names are bytes, and need not be UTF-8: the bytes
# UTF-8 does not decode are escaped as os.fsdecode escapes them, and encode
# back to themselves.
def _encoded(name, what="MLPClassifier: the label"):
    try:
        return name.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError as error:
        raise ValueError(f"{what} {name!r} is not text that UTF-8 encodes "
                         f"({error.reason}): a network file could not name it") from error


def _decoded(name):
    return name.decode("utf-8", "surrogateescape")


def _names(classes):
    """The labels as the network file names them; class numbers when their text would not tell them apart."""
    names = [_encoded(str(label)) for label in classes]
    fits = all(0 < len(name) <= _MAX_NAME_BYTES for name in names)
    if fits and len(set(names)) == len(names):
        return names
    return [str(k).encode() for k in range(len(classes))]


def load(path):
    """The fitted estimator of a network file that mlptrain --save (or save) wrote.

    A file of a table's columns, all named, sets feature_names_in_. A
    network that encodes word columns or fills missing cells predicts from a
    pandas DataFrame, as mlppredict from a table: its columns taken by name
    (in any order, others left out), each cell as its text (a number in the
    digits that read back to it, a missing one NaN, None, pd.NA or NaT), an
    unseen level as unknown_level says. A classifier's classes_ are the
    file's class names, strings; a byte that UTF-8 does not decode is the lone surrogate U+DC00 + its value
    ('caf\\udce9' for Latin-1's b'caf\\xe9'), as Python escapes a file
    name's. An ensemble's file (mlptrain --ensemble K) predicts with all K
    members, averaged, and sets ensemble to K and seed to its first member's;
    activation is the file's. A regression network's output bias (mlptrain
    --output-bias) sets output_bias.
    The other parameters keep their defaults, as the file does not hold them.
    """
    with open(os.fspath(path), "rb") as file:
        model = _core.from_text(file.read(), os.fspath(path))
    shape = {"hidden": model.hidden, "ensemble": model.members, "activation": model.activation}
    if model.seeds:
        shape["seed"] = model.seeds[0]
    if model.classifier:
        estimator = MLPClassifier(**shape)
        estimator.classes_ = np.array([_decoded(name) for name in model.class_names])
    else:
        estimator = MLPRegressor(**shape, output_bias=model.output_bias)
    estimator._model = model
    estimator.n_features_in_ = model.features
    names = [_decoded(name) for name in model.column_names]
    if names and all(names):
        estimator.feature_names_in_ = np.array(names, dtype=object)
    estimator.n_iter_ = 0
    return estimator
