#!/usr/bin/python3
"""Writes the Python toolkit's bundled tables of the defaults benchmark as
CSV, a header row and one row a pattern, the target last:
  /usr/bin/python3 bench/quality/export_toolkit_tables.py bench/quality/tables
Diabetes in its own units (not the toolkit's centred and scaled copy)."""
import os
import sys

from sklearn.datasets import load_breast_cancer, load_diabetes, load_digits

TABLES = {
    "diabetes.csv": lambda: load_diabetes(as_frame=True, scaled=False),
    "breast_cancer.csv": lambda: load_breast_cancer(as_frame=True),
    "digits.csv": lambda: load_digits(as_frame=True),
}


def main():
    out = sys.argv[1]
    for name, load in TABLES.items():
        bunch = load()
        table = bunch.frame
        # Digits' pixels are whole numbers held as doubles: written as they are read.
        if name == "digits.csv":
            table = table.astype(int)
        table.to_csv(os.path.join(out, name), index=False)


if __name__ == "__main__":
    sys.exit(main())
