#!/usr/bin/env python3
"""kplpredicted.batch from a DataFrame against `kplpredicted batch` on the same patients.

    PYTHONPATH=build/python python3 bench/python_batch.py [patients] [set] [runs]

Writes the patients as CSV, times the program on it (the whole process) and the
module on the frame (to_csv inside batch included), in turn, `runs` times each;
checks that every value is the same, and prints the median patients/s of both and
the median of the pairwise ratios.
"""
import io
import os
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import pandas as pd

import kplpredicted

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(os.environ.get("KPL_BUILD_DIR", os.path.join(ROOT, "build")), "bin", "kplpredicted")
NUMBERS = ["predicted", "sd", "lln", "uln", "measured", "percentPredicted", "zScore"]


def patients(n, seed=7):
    rng = np.random.default_rng(seed)
    sex = rng.integers(1, 3, n)
    age = np.round(rng.uniform(6, 90, n), 1)
    height = np.round(np.where(sex == 1, 176, 163) - np.maximum(0, 18 - age) * 5 + rng.normal(0, 7, n), 1)
    fvc = np.round(np.clip(rng.normal(4.0, 0.9, n), 0.8, 7.5), 2)
    fev1 = np.round(fvc * np.clip(rng.normal(0.77, 0.08, n), 0.35, 0.98), 2)
    return pd.DataFrame({"id": [f"P{i:06d}" for i in range(n)], "sex": sex, "race": 1, "age": age,
                         "height": height, "weight": np.round(rng.uniform(40, 110, n), 1),
                         "2": fvc, "4": fev1, "9": np.round(fev1 / fvc * 100, 1)})


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    set_name = sys.argv[2] if len(sys.argv) > 2 else "GLI 2012"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    frame = patients(n)
    cli_times, module_times = [], []
    with tempfile.TemporaryDirectory() as folder:
        csv = os.path.join(folder, "patients.csv")
        frame.assign(predSetName=set_name).to_csv(csv, index=False)
        env = dict(os.environ, XDG_CONFIG_HOME=folder)
        for _ in range(runs):
            start = time.perf_counter()
            done = subprocess.run([CLI, "batch", csv, "-o", os.path.join(folder, "out.csv")],
                                  capture_output=True, text=True, env=env)
            cli_times.append(time.perf_counter() - start)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                start = time.perf_counter()
                got = kplpredicted.batch(frame, set=set_name)
                module_times.append(time.perf_counter() - start)
        expected = pd.read_csv(os.path.join(folder, "out.csv"), float_precision="round_trip",
                               dtype={"id": str}, keep_default_na=False,
                               na_values={c: [""] for c in NUMBERS})
    cli_seconds = float(np.median(cli_times))
    module_seconds = float(np.median(module_times))
    ratio = float(np.median([c / m for c, m in zip(cli_times, module_times)]))
    assert len(got) == len(expected), (len(got), len(expected))
    assert list(got["id"]) == list(expected["id"]) and list(got["variable"]) == list(expected["variable"])
    for c in NUMBERS:
        assert np.array_equal(got[c].to_numpy(float), expected[c].to_numpy(float), equal_nan=True), c
    print(f"{n} patients of {set_name!r}, {len(got)} rows, every value equal")
    print(f"  program (process, CSV file in and out): {cli_seconds:6.2f} s  {n / cli_seconds:9.0f} patients/s"
          f"  (exit {done.returncode})")
    print(f"  module  (DataFrame in and out):         {module_seconds:6.2f} s  {n / module_seconds:9.0f} patients/s")
    print(f"  module / program (median of {runs} pairs): {ratio:.2f}")


if __name__ == "__main__":
    main()
