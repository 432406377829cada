#!/usr/bin/env python3
"""Make the GLI spline tables of data/Cfg/ from the published lookup tables.

Usage: scripts/make-gli-tables.py SOURCE_DIR [OUT_DIR]

SOURCE_DIR holds one folder per family (gli-global-2022, gli-2017-tlco,
gli-2021-volumes), each with a splines.tsv: an age column, then an Mspline
and an Sspline column per variable and sex. OUT_DIR (default data/Cfg beside
this script's repository) receives GLIGlobal2022.cfg, GLI2017TLCO.cfg and
GLI2021Volumes.cfg in the layout of GLI2012.cfg: three header lines, then one
tab-separated line per age with the age and, per variable and sex, the L, M
and S spline. None of these tables has an L spline: its column is 0. An empty
source cell is allowed only in the S column of a variable listed as having no
S spline, and becomes 0. Every other number is copied as written.
Standard library only.
"""

import os
import sys

SEXES = (("male", "M", "m"), ("female", "F", "f"))

FAMILIES = [
    {
        "folder": "gli-global-2022",
        "out": "GLIGlobal2022.cfg",
        "source": "GLI Global 2022 race-neutral spirometry spline lookup tables. Source: Bowerman C, Bhakta NR, "
                  "Brazzale D, et al., Am J Respir Crit Care Med 2023;207(6):768-774, "
                  "doi:10.1164/rccm.202205-0963OC, the GLI lookup tables published with it.",
        # (name in the source, name in the table, name in the description)
        "variables": [("FEV1", "FEV1", "FEV1"), ("FVC", "FVC", "FVC"), ("FEV1FVC", "FEV1FVC", "FEV1/FVC")],
        "no_s_spline": (),
        "ages": ("3", "95"),
    },
    {
        "folder": "gli-2017-tlco",
        "out": "GLI2017TLCO.cfg",
        "source": "GLI 2017 transfer factor (TLCO, KCO, VA) spline lookup tables. Source: Stanojevic S, "
                  "Graham BL, Cooper BG, et al., Eur Respir J 2017;50:1700010, doi:10.1183/13993003.00010-2017 "
                  "(erratum 2020), the GLI lookup tables published with it.",
        "variables": [("TLCO", "TLCO", "TLCO"), ("KCO", "KCO", "KCO"), ("VA", "VA", "VA")],
        "no_s_spline": (),
        "ages": ("5", "90"),
        "note": " KCO splines are those of the SI equations.",
    },
    {
        "folder": "gli-2021-volumes",
        "out": "GLI2021Volumes.cfg",
        "source": "GLI 2021 static lung volume spline lookup tables. Source: Hall GL, Filipow N, Ruppel G, "
                  "et al., Eur Respir J 2021;57:2000289, doi:10.1183/13993003.00289-2020, the GLI lookup tables.",
        "variables": [("FRC", "FRC", "FRC"), ("TLC", "TLC", "TLC"), ("RV", "RV", "RV"),
                      ("RV_TLC", "RVTLC", "RV/TLC"), ("ERV", "ERV", "ERV"), ("IC", "IC", "IC"),
                      ("VC", "VC", "VC")],
        "no_s_spline": ("ERV", "IC", "VC"),
        "ages": ("5", "80"),
    },
]


def fail(message):
    sys.exit("make-gli-tables: " + message)


def read_source(path):
    with open(path, newline="") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line.rstrip("\r").split("\t") for line in lines]


def make(family, source_dir, out_dir):
    path = os.path.join(source_dir, family["folder"], "splines.tsv")
    rows = read_source(path)
    header, data = rows[0], rows[1:]
    where = {name: i for i, name in enumerate(header)}
    if header[0] != "age":
        fail(f"{path}: first column is {header[0]!r}, not age")

    names = ["age"]
    columns = []  # per output column: source column index or None for an L spline
    described = []
    for source_name, name, description in family["variables"]:
        for sex, letter, short in SEXES:
            described.append(f"{description} {short}")
            names += [f"{name}_{letter}_Lspline", f"{name}_{letter}_Mspline", f"{name}_{letter}_Sspline"]
            columns.append(None)
            for part in ("Mspline", "Sspline"):
                key = f"{source_name}_{sex}_{part}"
                if key not in where:
                    fail(f"{path}: no column {key}")
                columns.append(where[key])
    used = {c for c in columns if c is not None} | {0}
    if len(used) != len(header):
        fail(f"{path}: columns not used: {[header[i] for i in range(len(header)) if i not in used]}")

    first, last = family["ages"]
    if data[0][0] != first or data[-1][0] != last:
        fail(f"{path}: ages {data[0][0]} to {data[-1][0]}, expected {first} to {last}")

    out_lines = []
    for number, row in enumerate(data, start=2):
        if len(row) != len(header):
            fail(f"{path}: line {number} has {len(row)} columns, not {len(header)}")
        expected_age = float(first) + 0.25 * (number - 2)
        if float(row[0]) != expected_age:
            fail(f"{path}: line {number} is age {row[0]}, expected {expected_age:g}")
        cells = [row[0]]
        for c in columns:
            if c is None:
                cells.append("0")
                continue
            text = row[c]
            if text == "":
                variable = header[c].split("_")[0]
                if not header[c].endswith("_Sspline") or variable not in family["no_s_spline"]:
                    fail(f"{path}: line {number}, column {header[c]} is empty")
                text = "0"
            else:
                float(text)  # a number, or this stops with the error
            cells.append(text)
        out_lines.append("\t".join(cells))

    no_s = family["no_s_spline"]
    description = ("Columns (tab-separated): 1 age in years; then per (variable, sex) three columns: Lspline "
                   "(0: no L spline in this table), Mspline, Sspline. Order: " + ", ".join(described) + ". "
                   f"Ages {first} to {last} in 0.25-year steps; interpolate linearly in age between rows.")
    if no_s:
        description += f" {', '.join(no_s[:-1])} and {no_s[-1]} have no S spline: their Sspline columns are 0."
    description += family.get("note", "")

    out_path = os.path.join(out_dir, family["out"])
    with open(out_path, "w", newline="\n") as f:
        f.write(family["source"] + "\n")
        f.write(description + "\n")
        f.write("\t".join(names) + "\n")
        for line in out_lines:
            f.write(line + "\n")
    print(f"{out_path}: {len(out_lines)} ages, {len(names)} columns")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source_dir = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data", "Cfg")
    for family in FAMILIES:
        make(family, source_dir, out_dir)


if __name__ == "__main__":
    main()
