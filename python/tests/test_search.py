import json
import os
import signal
import subprocess
import sys
import warnings
from pathlib import Path

import pytest
from sklearn.exceptions import ConvergenceWarning

import search


def test_a_search_on_a_dask_cluster_finds_what_the_local_one_finds(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        local = json.loads(json.dumps(search.results(n_jobs=-1), default=int))
    # In a session of its own, so that a hung cluster's every process can be ended.
    script = Path(search.__file__)
    cluster = subprocess.Popen([sys.executable, "-W", "ignore", str(script), "3", str(tmp_path)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = cluster.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(cluster.pid, signal.SIGKILL)
        cluster.communicate()
        pytest.fail("the search on the Dask cluster did not end within 120 s")
    assert cluster.returncode == 0, err
    assert json.loads(out) == local
