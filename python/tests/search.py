"""One grid search, run here or, as a script, on a local Dask cluster of WORKERS processes whose files go to
DIRECTORY; the script prints its results as JSON."""
import json
import sys

import numpy as np
from sklearn.model_selection import GridSearchCV

import mlptrain

GRID = {"hidden": [2, 6], "decay": [0.0, 1e-3]}


def data():
    rng = np.random.default_rng(11)
    X = rng.uniform(-1.0, 1.0, size=(200, 4))
    return X, X[:, 0] * X[:, 1] + np.sin(3.0 * X[:, 2]) + 0.05 * rng.normal(size=200)


def results(n_jobs):
    search = GridSearchCV(mlptrain.MLPRegressor(max_iter=300), GRID, cv=5, n_jobs=n_jobs).fit(*data())
    scores = {key: list(values) for key, values in search.cv_results_.items() if "test_score" in key}
    return {"best_params": search.best_params_, "scores": scores}


def on_dask_cluster(workers, directory):
    import joblib
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=directory) as cluster, Client(cluster):
        with joblib.parallel_backend("dask"):
            return results(n_jobs=-1)


if __name__ == "__main__":
    json.dump(on_dask_cluster(int(sys.argv[1]), sys.argv[2]), sys.stdout, default=int)
