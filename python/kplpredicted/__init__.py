"""Predicted values, LLN/ULN and z-scores of lung-function and exercise tests.

    import kplpredicted
    result = kplpredicted.calculate({"age": 45, "height": 175, "weight": 80,
                                     "patient": {"sex": 1},
                                     "efforts": [{"testType": 1, "values": {"FEV1": 2.75}}]},
                                    set="GLI 2012")
    rows = kplpredicted.batch(frame, set="GLI 2012")   # a pandas.DataFrame

The visit is the JSON visit of `kplpredicted calculate`; the result is the
output schema of `kplpredicted calculate --json`. `batch` takes a frame with
the columns of the `batch` command's CSV input (id, sex, race, age, height,
weight, optionally predSetName, then measured values in columns named by
variable name or number) and returns its rows, one per visit and variable.
"""

import json
import os
import warnings

from . import _kplpredicted

__all__ = ["Error", "IncompleteWarning", "calculate", "batch", "sets", "data_folder"]
__version__ = _kplpredicted.version


class Error(Exception):
    """Nothing was computed; the message says why, as the command line does."""


class IncompleteWarning(UserWarning):
    """Something asked for was not computed; the message names it and why."""


def data_folder():
    """The folder of the default store: $KPLPREDICTED_DATA, else the share/kplpredicted beside this package."""
    env = os.environ.get("KPLPREDICTED_DATA")
    if env:
        return env
    here = os.path.dirname(os.path.abspath(__file__))
    for up in (2, 3, 4, 5):
        candidate = os.path.join(here, *([".."] * up), "share", "kplpredicted")
        if os.path.exists(os.path.join(candidate, "predicted.db")):
            return os.path.normpath(candidate)
    return "/usr/share/kplpredicted"


_kplpredicted.use_data_folder(data_folder())


def _store(store):
    return store if store is not None else os.path.join(data_folder(), "predicted.db")


def calculate(visit, set=None, type=None, all=False, store=None):
    """The predicted values of one visit (a dict), as the dict `calculate --json` prints.

    set: the predicted set (else the visit's predSetName, else "Default");
    type: "pf", "gx" or "both" (default: pf, both when the visit names a gxPredSetName).
    Raises Error when nothing was computed; warns IncompleteWarning when a value asked for is missing.
    """
    if not isinstance(visit, dict):
        raise TypeError("visit: a dict in the visit format of kplpredicted calculate")
    if type not in (None, "pf", "gx", "both"):
        raise ValueError('type: "pf", "gx" or "both"')
    if set is not None:
        visit = dict(visit, predSetName=set)
    ok, text, messages, incomplete = _kplpredicted.calculate(json.dumps(visit), type or "", bool(all), _store(store))
    if not ok:
        raise Error(messages)
    if incomplete or messages:
        warnings.warn(messages, IncompleteWarning, stacklevel=2)
    return json.loads(text)


def sets(gx=False, store=None):
    """The names of the store's PF (or GX) predicted sets."""
    return _kplpredicted.sets(_store(store), bool(gx))


_NUMBERS = ["predicted", "sd", "lln", "uln", "measured", "percentPredicted", "zScore"]
_COLUMNS = ["id", "testType", "test", "variable", "name", "unit", "predicted", "sd", "lln", "uln", "measured",
            "percentPredicted", "zScore", "zMethod", "extrapolated", "reason"]


def _csv_column(column):
    """A column as frame_csv takes it: float64 or int64 array, else a list of texts ("" for missing)."""
    import numpy as np
    import pandas as pd

    if column.dtype.kind == "f":
        return np.ascontiguousarray(column.to_numpy(dtype=np.float64))
    if column.dtype.kind in "ib":
        return np.ascontiguousarray(column.to_numpy(dtype=np.int64))
    return ["" if pd.isna(x) else str(x) for x in column]


def batch(frame, set=None, jobs=None, type="pf", variables=None, measured_only=False, store=None):
    """The predicted values of every row of `frame`, as the rows of the `batch` command (a DataFrame).

    Absent numbers are NaN, absent texts missing; id (when no two records share one), test, name, unit, zMethod and reason are categorical. A row refused, or a value asked for and not computed,
    is warned of (IncompleteWarning) with the command line's message; the counts are in .attrs.
    """
    import numpy as np
    import pandas as pd

    if not isinstance(frame, pd.DataFrame):
        raise TypeError("frame: a pandas.DataFrame")
    if type not in ("pf", "gx", "both"):
        raise ValueError('type: "pf", "gx" or "both"')
    frame = frame.copy(deep=False)
    if set is not None:
        frame["predSetName"] = set
    if "id" not in frame.columns:
        frame.insert(0, "id", frame.index.astype(str))
    csv = _kplpredicted.frame_csv([str(c) for c in frame.columns], [_csv_column(frame[c]) for c in frame.columns])
    if isinstance(variables, (list, tuple)):
        variables = ",".join(str(v) for v in variables)
    try:
        out = _kplpredicted.batch(csv, type, variables or "", bool(measured_only), int(jobs or 0), _store(store))
    except ValueError as e:
        raise Error(str(e)) from None

    # Texts that repeat are categorical: codes into their distinct values.
    keys = out["keys"]
    key = out["key"]

    def by_key(field):
        values, codes = np.unique(np.array([k[field] for k in keys], dtype=object), return_inverse=True)
        return pd.Categorical.from_codes(codes.astype(np.int32)[key], values) if len(keys) else []

    def by_code(column):
        return pd.Categorical.from_codes(out[column] - 1, out["texts"][1:])  # code 0: none

    # The numbers arrive as one block; the other columns join it uncopied.
    result = pd.DataFrame(out["numbers"].T, columns=_NUMBERS, copy=False)
    ids = out["ids"]
    if len(frozenset(ids)) == len(ids):  # (`set` is the parameter)
        id_column = pd.Categorical.from_codes(out["record"], ids)
    else:  # ids that repeat: their texts
        id_column = np.array(ids, dtype=object)[out["record"]] if ids else np.array([], dtype=object)
    columns = {
        "id": id_column,
        "testType": np.array([k[0] for k in keys], dtype=np.int32)[key],
        "test": by_key(1),
        "variable": np.array([k[2] for k in keys], dtype=np.int32)[key],
        "name": by_key(3),
        "unit": by_key(4),
        "zMethod": by_code("zMethod"),
        "extrapolated": out["extrapolated"],
        "reason": by_code("reason"),
    }
    for name, values in columns.items():
        result.insert(_COLUMNS.index(name), name, values)
    for name in ("records", "computed", "incomplete", "refused"):
        result.attrs[name] = out[name]
    messages = out["messages"]
    if out["readError"]:
        messages += "kplpredicted: " + out["readError"] + "; the records after it were not read\n"
    result.attrs["messages"] = messages
    if messages:
        warnings.warn(messages.rstrip("\n"), IncompleteWarning, stacklevel=2)
    return result
