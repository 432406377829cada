"""The Python module against the command line: the same numbers, the same refusals."""
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import pandas as pd
import pytest

import kplpredicted

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLI = os.path.join(os.environ.get("KPL_BUILD_DIR", os.path.join(ROOT, "build")), "bin", "kplpredicted")
EXAMPLES = os.path.join(ROOT, "data", "examples")
COHORT = os.path.join(EXAMPLES, "cohort.csv")


def cli(*args):
    with tempfile.TemporaryDirectory() as config:
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        return subprocess.run([CLI, *args], capture_output=True, text=True, env=env, cwd=ROOT)


@pytest.mark.parametrize("visit", ["adult-male.json", "child.json", "dlco-pleth.json", "bronchodilator.json"])
def test_calculate_equals_the_command_line(visit):
    path = os.path.join(EXAMPLES, visit)
    expected = json.loads(cli("calculate", path, "--json", "--type", "both").stdout)
    with open(path) as f:
        document = json.load(f)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kplpredicted.IncompleteWarning)
        assert kplpredicted.calculate(document, type="both") == expected


def test_calculate_takes_the_set_and_refuses_as_the_command_line_does():
    visit = {"age": 45, "height": 175, "weight": 80, "patient": {"sex": 1},
             "efforts": [{"testType": 1, "values": {"FEV1": 2.75, "FVC": 4.1}}]}
    result = kplpredicted.calculate(visit, set="GLI 2012")
    assert result["predSetName"] == "GLI 2012"
    fev1 = next(r for r in result["pf"] if r["name"] == "FEV1")
    assert fev1["zScore"] is not None and fev1["lln"] < fev1["predicted"]

    with pytest.raises(kplpredicted.Error, match='Unknown Predicted Set: Nope.'):
        kplpredicted.calculate(visit, set="Nope")
    with pytest.raises(kplpredicted.Error, match="age"):
        kplpredicted.calculate(dict(visit, age=-3))
    with pytest.raises(TypeError):
        kplpredicted.calculate("not a dict")
    assert "GLI 2012" in kplpredicted.sets()


def read_cli_rows(text):
    return pd.read_csv(io.StringIO(text), dtype={"id": str, "zMethod": object, "reason": object},
                       float_precision="round_trip",
                       keep_default_na=False, na_values={c: [""] for c in
                       ["predicted", "sd", "lln", "uln", "measured", "percentPredicted", "zScore"]})


def same_numbers(a, b):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    return bool(np.array_equal(a, b, equal_nan=True))


def test_batch_equals_the_command_line_value_for_value():
    # pandas' default float parser may miss a text's nearest double by an ulp.
    frame = pd.read_csv(COHORT, comment="#", dtype={"id": str}, float_precision="round_trip")
    expected = read_cli_rows(cli("batch", COHORT, "--type", "both").stdout)
    with pytest.warns(kplpredicted.IncompleteWarning):
        got = kplpredicted.batch(frame, type="both", jobs=2)
    assert list(got.columns) == list(expected.columns)
    assert len(got) == len(expected) > 0
    for c in ["id", "test", "name", "unit"]:
        assert list(got[c]) == list(expected[c]), c
    for c in ["testType", "variable"]:
        assert list(got[c]) == list(expected[c]), c
    for c in ["predicted", "sd", "lln", "uln", "measured", "percentPredicted", "zScore"]:
        assert same_numbers(got[c], expected[c]), c
    for c in ["zMethod", "reason"]:
        assert [x if isinstance(x, str) else "" for x in got[c]] == list(expected[c]), c
    assert list(got["extrapolated"]) == [x in ("1", "true", "True") for x in expected["extrapolated"].astype(str)]
    assert got.attrs["records"] == len(frame)


def test_batch_set_variables_and_refusals():
    frame = pd.DataFrame({"sex": [1, 2, 1], "race": [1, 1, 1], "age": [45, 30, -4],
                          "height": [175, 160, 170], "weight": [80, 60, 70], "FEV1": [3.1, 2.5, 3.0]})
    with pytest.warns(kplpredicted.IncompleteWarning, match="line 4"):
        rows = kplpredicted.batch(frame, set="GLI 2012", variables=["FEV1"])
    assert list(rows["id"].unique()) == ["0", "1"]
    assert set(rows["name"]) == {"FEV1"}
    assert rows.attrs["refused"] == 1
    assert not math.isnan(rows["zScore"].iloc[0])

    with pytest.raises(kplpredicted.Error, match="variables"):
        kplpredicted.batch(frame, variables="nope")
    with pytest.raises(kplpredicted.Error, match="sex"):
        kplpredicted.batch(frame.drop(columns=["sex"]))


def test_readme_example_runs(tmp_path):
    pytest.importorskip("matplotlib")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        os.path.abspath(p) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p))
    done = subprocess.run([sys.executable, os.path.join(ROOT, "python", "examples", "zscores.py"), COHORT],
                          capture_output=True, text=True, cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "zscores.png").stat().st_size > 1000
    assert "zScore" in done.stdout


def test_readme_shows_the_example_that_runs():
    with open(os.path.join(ROOT, "README.md")) as f, open(os.path.join(ROOT, "python", "examples", "zscores.py")) as g:
        assert "```python\n" + g.read() + "```" in f.read()


def test_batch_takes_the_frame_as_it_is():
    # Whole-number ids beyond a double's 53 bits and a missing measured value
    # reach the program's reader intact; a text its CSV reader cannot take (it
    # reads no quoted fields) refuses that row with the reader's message.
    frame = pd.DataFrame({"id": [12345678901234567, 2], "sex": [1, 2], "race": [1, 1], "age": [45.5, 30],
                          "height": [175, 160.25], "weight": [80, 60], "FEV1": [3.1, None],
                          "predSetName": ["GLI 2012", 'Default, "x"']})
    with pytest.warns(kplpredicted.IncompleteWarning, match="line 3 .*fields where the header names 8"):
        rows = kplpredicted.batch(frame, variables="FEV1")
    assert list(rows["id"].astype(str)) == ["12345678901234567"]
    assert rows["predicted"].iloc[0] > 0


def test_calls_from_many_threads_give_each_its_own_result():
    from concurrent.futures import ThreadPoolExecutor
    visit = {"age": 45, "height": 175, "weight": 80, "patient": {"sex": 1},
             "efforts": [{"testType": 1, "values": {"FEV1": 2.75, "FVC": 4.1}}]}
    sets = ["GLI 2012", "Nope", "Default", "GLI Global"] * 4

    def one(name):
        try:
            return kplpredicted.calculate(visit, set=name)["predSetName"]
        except kplpredicted.Error as e:
            return str(e)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kplpredicted.IncompleteWarning)
        with ThreadPoolExecutor(4) as pool:
            answers = list(pool.map(one, sets))
    for name, answer in zip(sets, answers):
        if name == "Nope":
            assert answer.startswith("Unknown Predicted Set: Nope.") and "GLI 2012" not in answer.split("\n")[0]
        else:
            assert answer == name
