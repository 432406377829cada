#!/usr/bin/env python3
"""Every JSON document kplpredicted writes, computed and partly or wholly
refused, validates against docs/output.schema.json; the schema refuses the
shapes the program wrote before it; the same variable has the same fields,
name and unit in every command.

    output_schema_test.py --cli PATH/kplpredicted --source CHECKOUT
"""
import argparse
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ARGS = None


class Cli:
    """The program with settings of its own in a temporary folder."""

    def __init__(self, folder):
        self.folder = folder

    def file(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run(self, *args, settings=True):
        command = [ARGS.cli, *args]
        if settings:
            command += ["--settings", os.path.join(self.folder, "settings.db")]
        return subprocess.run(command, capture_output=True, text=True, check=False)


def example(name):
    return os.path.join(ARGS.source, "data", "examples", name)


class OutputSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(ARGS.source, "docs", "output.schema.json"), encoding="utf-8") as f:
            cls.schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(cls.schema)
        cls.whole = jsonschema.Draft202012Validator(cls.schema)
        cls.temp = tempfile.TemporaryDirectory()
        cls.cli = Cli(cls.temp.name)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def validator(self, definition):
        return jsonschema.Draft202012Validator(
            {"$schema": self.schema["$schema"], "$defs": self.schema["$defs"], "$ref": "#/$defs/" + definition})

    def assertValid(self, definition, document, label):
        for validator in (self.validator(definition), self.whole):
            errors = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validator.iter_errors(document)]
            self.assertEqual(errors[:5], [], label)

    def documents(self, definition, run, label, status):
        """The run's documents (one, or one a line for batch), each validated."""
        self.assertEqual(run.returncode, status, f"{label}: {run.stderr}")
        lines = run.stdout.splitlines() if definition == "batchRow" else [run.stdout]
        documents = [json.loads(line) for line in lines if line]
        for document in documents:
            self.assertValid(definition, document, label)
        return documents

    def test_computed_and_partly_refused_outputs_validate(self):
        cli = self.cli
        unknown_gx = cli.file("unknown-gx.json", json.dumps({
            "gxPredSetName": "Elsewhere", "age": 40, "height": 170, "weight": 70, "patient": {"sex": 1, "race": 1},
            "efforts": [{"testType": 1, "values": {"4": 3.1}}]}))
        too_young = cli.file("too-young.json", json.dumps({
            "predSetName": "GLI 2012", "age": 2.9, "height": 95, "weight": 14, "patient": {"sex": 1, "race": 1},
            "efforts": [{"testType": 1, "values": {"2": 1.1, "4": 0.95}}]}))
        cohort = example("cohort.csv")
        with open(cohort, encoding="utf-8") as f:
            lines = f.read().splitlines()
        # A record refused among computed ones: the rows of the others stand.
        with_refused = cli.file("with-refused.csv", "\n".join(lines[:6] + ["bad,3,1,40,170,70,,3,2.5,80"] + lines[6:]))
        tiny = cli.file("tiny.csv", "time_s,volume_l\n" + "".join(f"{t / 100:.2f},{min(t, 10) / 100:.3f}\n" for t in range(60)))
        visits = sorted(f for f in os.listdir(os.path.join(ARGS.source, "data", "examples")) if f.endswith(".json"))
        self.assertGreaterEqual(len(visits), 5)
        cases = [("calculate", ["calculate", example(v), "--json"], 0) for v in visits] + [
            ("calculate", ["calculate", example("adult-male.json"), "--json", "--all", "--type", "both"], 0),
            ("calculate", ["calculate", example("obese-adult.json"), "--json", "--type", "gx"], 1),
            ("calculate", ["calculate", unknown_gx, "--json"], 1),
            ("calculate", ["calculate", too_young, "--json"], 1),
            ("batchRow", ["batch", cohort, "--format", "jsonl", "--type", "both"], 1),
            ("batchRow", ["batch", with_refused, "--format", "jsonl"], 1),
        ]
        for definition, args, status in cases:
            with self.subTest(args=" ".join(args[1:])):
                self.assertTrue(self.documents(definition, self.cli.run(*args), " ".join(args), status))
        curves = [example(f) for f in ("fvc-acceptable.csv", "fvc-cough.csv", "fvc-early-end.csv", "fvc-slow-start.csv")]
        spirometry = [
            (curves, 0),
            ([tiny], 2),  # below 0.25 L: not computed, no best values
            ([curves[0], tiny], 2),
            ([*curves, "--age", "5"], 0),  # the preschool limits
        ]
        for files, status in spirometry:
            with self.subTest(spirometry=files):
                run = self.cli.run("spirometry", *files, "--json", settings=False)
                self.documents("spirometry", run, "spirometry", status)
        run = self.cli.run("pef", example("pef-diary.csv"), "--json", settings=False)
        self.documents("pef", run, "pef", 0)

    def test_a_refused_run_writes_no_document(self):
        cli = self.cli
        bad = cli.file("bad.json", '{"age": 40, "patient": {"sex": 3}}')
        cases = [
            ["calculate", bad, "--json"],
            ["calculate", cli.file("unknown.json", '{"predSetName": "Nowhere", "age": 40, "patient": {"sex": 1}}'), "--json"],
            ["batch", cli.file("none.csv", "id,sex\n"), "--format", "jsonl", "--store", os.path.join(cli.folder, "no.db")],
        ]
        for args in cases:
            with self.subTest(args=" ".join(args[1:])):
                run = cli.run(*args)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stdout, "")
        for args in (["spirometry", os.path.join(cli.folder, "missing.csv"), "--json"],
                     ["pef", os.path.join(cli.folder, "missing.csv"), "--json"]):
            with self.subTest(args=" ".join(args)):
                run = cli.run(*args, settings=False)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stdout, "")

    def test_the_schema_refuses_the_earlier_dialects_and_broken_rows(self):
        run = self.cli.run("calculate", example("obese-adult.json"), "--json")
        good = json.loads(run.stdout)
        fvc = next(r for r in good["pf"] if r["variable"] == 2)
        hr = good["gx"][0]

        def changed(row, edit):
            row = copy.deepcopy(row)
            edit(row)
            return row
        rows = [
            ("GX value named value", changed(hr, lambda r: r.update(value=r.pop("predicted")))),
            ("GX row without the PF fields", {"name": "HR", "value": 168.0, "unit": "1/min", "extrapolated": False}),
            ("no measured value left out", changed(fvc, lambda r: [r.pop(k) for k in ("measured", "percentPredicted", "zScore")])),
            ("no reason left out", changed(fvc, lambda r: r.pop("reason"))),
            ("batch's short names", changed(fvc, lambda r: r.update(percent=r.pop("percentPredicted"), z=r.pop("zScore")))),
            ("z without a predicted value", changed(fvc, lambda r: r.update(predicted=None))),
            ("percent without a measured value", changed(fvc, lambda r: r.update(measured=None))),
            ("a reason beside a value", changed(fvc, lambda r: r.update(reason="no equation"))),
            ("no unit", changed(fvc, lambda r: r.pop("unit"))),
            ("an empty reason", changed(hr, lambda r: r.update(predicted=None, reason=""))),
        ]
        for label, row in rows:
            with self.subTest(label):
                document = dict(good, pf=[row])
                self.assertFalse(self.validator("calculate").is_valid(document), label)
                self.assertFalse(self.whole.is_valid(document), label)

        spirometry = json.loads(self.cli.run("spirometry", example("fvc-acceptable.csv"), "--json", settings=False).stdout)
        old_best = {"effort": 1, "acceptable": True, "efforts": [1], "2": 4.5, "sources": {"2": [1]}}
        documents = [
            ("best keyed by number", dict(spirometry, best=old_best)),
            ("values keyed by number", dict(spirometry, efforts=[dict(spirometry["efforts"][0], values={"2": 4.5})])),
            ("a value without its reason", changed(spirometry, lambda d: d["efforts"][0]["values"][0].update(measured=None))),
            ("no quality grades", {k: v for k, v in spirometry.items() if k != "quality"}),
            ("a criterion not assessable with a value",
             changed(spirometry, lambda d: d["quality"]["efforts"][0]["criteria"][4].update(value=1.0))),
        ]
        for label, document in documents:
            with self.subTest(label):
                self.assertFalse(self.validator("spirometry").is_valid(document), label)

    def test_a_variable_reads_the_same_in_every_command(self):
        cli = self.cli
        with open(example("adult-male.json"), encoding="utf-8") as f:
            visit = json.load(f)
        calculated = json.loads(cli.run("calculate", example("adult-male.json"), "--json", "--type", "both").stdout)
        lines = cli.run("batch", cli.file("one.jsonl", json.dumps(dict(visit, id="A")) + "\n"), "--format", "jsonl",
                        "--type", "both")
        batch = {(r["testType"], r["variable"]): r for r in map(json.loads, lines.stdout.splitlines())}
        # calculate's rows are batch's rows without the id, number for number.
        for row in calculated["pf"] + calculated["gx"]:
            key = (row["testType"], row["variable"])
            with self.subTest(row=row["name"]):
                self.assertIn(key, batch)
                self.assertEqual(dict(batch[key], id=None), dict(row, id=None))

        # Units of the catalogue everywhere: spirometry's values are those
        # calculate names by the same number.
        everything = json.loads(cli.run("calculate", example("adult-male.json"), "--json", "--all", "--type", "pf").stdout)
        catalogue = {(r["testType"], r["variable"]): r["unit"] for r in everything["pf"]}
        spirometry = json.loads(cli.run("spirometry", example("fvc-acceptable.csv"), "--json", settings=False).stdout)
        shown = spirometry["efforts"][0]["values"] + spirometry["best"]["values"]
        for value in shown:
            with self.subTest(variable=value["variable"]):
                self.assertEqual(value["unit"], catalogue.get((value["testType"], value["variable"])), value)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
