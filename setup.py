# The extension module, built from the framework's sources with the flags of
# every target of the CMake build: the same arithmetic, the same bits.
from glob import glob

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

ParallelCompile("MLPTRAIN_BUILD_JOBS", default=2).install()

setup(ext_modules=[
    Pybind11Extension(
        "mlptrain._core",
        ["python/core.cpp", *sorted(glob("src/*.cpp"))],
        include_dirs=["src"],
        cxx_std=17,
        extra_compile_args=["-O2", "-ffp-contract=off"],
        extra_link_args=["-pthread"],
    ),
])
