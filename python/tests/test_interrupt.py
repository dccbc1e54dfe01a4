import signal
import subprocess
import sys
import time

import numpy as np

from mlptrain import MLPRegressor

# A fit of a minute or more, at well under a second an iteration; then a short one, which must run as
# if nothing had stopped the first.
SCRIPT = """
import numpy as np
from mlptrain import MLPRegressor
rng = np.random.default_rng(1)
X, y = rng.normal(size=(2000, 8)), rng.normal(size=2000)
estimator = MLPRegressor(hidden=40, max_iter=200000, tol=1e-12, rel_tol=0.0)
print("fitting", flush=True)
try:
    estimator.fit(X, y)
except KeyboardInterrupt:
    print("interrupted", hasattr(estimator, "n_iter_"), flush=True)
short = MLPRegressor(hidden=3, max_iter=40).fit(X[:50], y[:50])
print(short.n_iter_, short.loss_.hex())
"""


def test_ctrl_c_stops_a_fit_on_the_main_thread_with_keyboard_interrupt():
    rng = np.random.default_rng(1)
    X, y = rng.normal(size=(2000, 8)), rng.normal(size=2000)
    short = MLPRegressor(hidden=3, max_iter=40).fit(X[:50], y[:50])
    process = subprocess.Popen([sys.executable, "-W", "ignore", "-c", SCRIPT], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "fitting\n"
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        signalled = time.monotonic()
        out, err = process.communicate(timeout=20)
    finally:
        process.kill()
    assert time.monotonic() - signalled < 5, "the fit went on after SIGINT"
    assert process.returncode == 0, err
    assert out.splitlines() == ["interrupted False", f"{short.n_iter_} {short.loss_.hex()}"]
