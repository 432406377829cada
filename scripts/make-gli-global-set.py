#!/usr/bin/env python3
"""Writes data/store/pf-gli-global.json, the PF set "GLI Global".

The coefficients are those of the three papers, as given with their lookup tables
(data/Cfg/*-SOURCE.md repeats them). Each variable gets four records: the median M
(kind 0), SD = (M - LLN)/1.645 (kind 1), L (kind 2) and S (kind 3); the spline
tables the set describes replace the GLIG_, GLITL_ and GLIVOL_ names.

    python3 scripts/make-gli-global-set.py [OUT]
"""
import json
import os
import sys
import uuid

NAMESPACE = uuid.UUID("8a1f5c62-3d2e-5b8e-9a57-6c0e1d4b2f90")


def guid(key):
    return "{" + str(uuid.uuid5(NAMESPACE, "gli-global/" + key)).upper() + "}"


def term(coefficient, factor):
    """'+c*factor' or '-c*factor' from a coefficient written as published."""
    sign = "-" if coefficient.startswith("-") else "+"
    return f"{sign}{coefficient.lstrip('-')}*{factor}"


def ln_or_plain(kind, name):
    return f"LN({name})" if kind == "ln" else name


GLOBAL_REF = ("Bowerman C, Bhakta NR, Brazzale D, et al. A race-neutral approach to the interpretation of lung "
              "function measurements. Am J Respir Crit Care Med 2023;207(6):768-774, "
              "doi:10.1164/rccm.202205-0963OC; the GLI lookup tables published with it")
TLCO_REF = ("Stanojevic S, Graham BL, Cooper BG, et al. Official ERS technical standards: Global Lung Function "
            "Initiative reference values for the carbon monoxide transfer factor for Caucasians. Eur Respir J "
            "2017;50:1700010, doi:10.1183/13993003.00010-2017 (erratum 2020); the GLI lookup tables, SI units")
VOLUME_REF = ("Hall GL, Filipow N, Ruppel G, et al. Official ERS technical standard: Global Lung Function "
              "Initiative reference values for static lung volumes in individuals of European ancestry. Eur "
              "Respir J 2021;57:2000289, doi:10.1183/13993003.00289-2020; the GLI lookup tables")

# Per family: author, prefix, and per (token, sex): M = a0 + age term + height term,
# S = p0 + age term (+ S spline), L = q0 (+ q1 ln(age)). Age and height terms name
# their form: "ln" for ln(x), "plain" for x itself.
# (token, sex): (a0, age form, a_age, height form, a_height, p0, S age form, p_age, S spline?, q0, q1)
GLOBAL = {
    ("FEV1", "male"): ("-11.399108", "ln", "-0.011394", "ln", "2.462664", "-2.256278", "ln", "0.080729", True,
                       "1.22703", None),
    ("FVC", "male"): ("-12.629131", "ln", "0.009174", "ln", "2.727421", "-2.195595", "ln", "0.068466", True,
                      "0.9346", None),
    ("FFEV1FVC", "male"): ("1.022608", "ln", "-0.027586", "ln", "-0.218592", "-2.882025", "ln", "0.068889", True,
                           "3.8243", "-0.3328"),
    ("FEV1", "female"): ("-10.901689", "ln", "-0.076386", "ln", "2.385928", "-2.364047", "ln", "0.129402", True,
                         "1.21388", None),
    ("FVC", "female"): ("-12.055901", "ln", "-0.035975", "ln", "2.621579", "-2.310148", "ln", "0.120428", True,
                        "0.899", None),
    ("FFEV1FVC", "female"): ("0.9189568", "ln", "-0.0461306", "ln", "-0.1840671", "-3.171582", "ln", "0.144358",
                             True, "6.649", "-0.992"),
}
TLCO = {
    ("TLCO", "male"): ("-8.129189", "ln", "-0.012425", "ln", "2.018368", "-1.98996", "ln", "0.03536", True,
                       "0.39482", None),
    ("KCO", "male"): ("2.994137", "ln", "-0.113166", "ln", "-0.415334", "-1.98186", "ln", "0.01460", True,
                      "0.67330", None),
    ("ALVVOL", "male"): ("-11.086573", "ln", "0.097047", "ln", "2.430021", "-2.20953", "ln", "0.01937", True,
                     "0.62559", None),
    ("TLCO", "female"): ("-6.253720", "ln", "-0.015390", "ln", "1.618697", "-1.82905", "ln", "-0.01815", True,
                         "0.24160", None),
    ("KCO", "female"): ("4.037222", "ln", "-0.097395", "ln", "-0.645656", "-1.63787", "ln", "-0.07757", True,
                        "0.48963", None),
    ("ALVVOL", "female"): ("-9.873970", "ln", "0.082868", "ln", "2.182316", "-2.08839", "ln", "-0.01334", True,
                       "0.51919", None),
}
# GLI 2021, row by row: the forms differ between volumes.
VOLUMES = {
    ("FRC", "male"): ("-13.4898", "ln", "0.1111", "ln", "2.7634", "-1.60197", "ln", "0.01513", True, "0.3416", None),
    ("FRC", "female"): ("-12.7674", "ln", "0.1251", "ln", "2.6049", "-1.48310", "ln", "-0.03372", True, "0.2898",
                        None),
    ("TLC", "male"): ("-10.5861", "ln", "0.1433", "ln", "2.3155", "-2.0616143", "plain", "-0.0008534", True,
                      "0.9337", None),
    ("TLC", "female"): ("-10.1128", "ln", "0.1062", "ln", "2.2259", "-2.0999321", "plain", "0.0001564", True,
                        "0.4636", None),
    ("RV", "male"): ("-2.37211", "plain", "0.01346", "plain", "0.01307", "-0.878572", "plain", "-0.007032", True,
                     "0.5931", None),
    ("RV", "female"): ("-2.50593", "plain", "0.01307", "plain", "0.01379", "-0.902550", "plain", "-0.006005", True,
                       "0.4197", None),
    ("RRVTLC", "male"): ("2.634", "plain", "0.01302", "plain", "-0.00008862", "-0.96804", "plain", "-0.01004", True,
                         "0.8646", None),
    ("RRVTLC", "female"): ("2.666", "plain", "0.01411", "plain", "-0.00003689", "-0.976602", "plain", "-0.009679",
                           True, "0.8037", None),
    ("ERV", "male"): ("-17.328650", "plain", "-0.006288", "ln", "3.478116", "-1.307616", "plain", "0.009177", False,
                      "0.5517", None),
    ("ERV", "female"): ("-14.145513", "plain", "-0.009573", "ln", "2.871446", "-1.54992", "plain", "0.01409", False,
                        "0.5326", None),
    ("IC", "male"): ("-10.121688", "plain", "0.001265", "ln", "2.188801", "-1.856546", "plain", "0.002008", False,
                     "1.146", None),
    ("IC", "female"): ("-9.4438787", "plain", "-0.0002484", "ln", "2.0312769", "-1.775276", "plain", "0.002673",
                       False, "0.9726", None),
    ("VC", "male"): ("-10.134371", "plain", "-0.003532", "ln", "2.307980", "-2.1367411", "plain", "0.0009367", False,
                     "0.8611", None),
    ("VC", "female"): ("-9.230600", "plain", "-0.005517", "ln", "2.116822", "-2.220260", "plain", "0.002956", False,
                       "1.038", None),
}

# Spline table layouts: token name -> columns (L, M, S) per sex; L 0 = no L spline.
def layout(names, first=2):
    columns = {}
    for i, name in enumerate(names):
        male = first + 6 * i
        columns[name] = {"male": [0, male + 1, male + 2], "female": [0, male + 4, male + 5]}
    return columns


FAMILIES = [
    {"key": "global", "author": "GLI Global 2022 (Bowerman)", "ref": GLOBAL_REF, "prefix": "GLIG_",
     "table": {"name": "GLI Global 2022", "file": "GLIGlobal2022.cfg", "ages": [3, 95]},
     "tokens": ["FEV1", "FVC", "FFEV1FVC"], "coefficients": GLOBAL, "range": {"ageLower": 3, "ageUpper": 95},
     # variable number -> (token, scale of M and SD)
     "variables": [(2, "FVC", 1), (4, "FEV1", 1), (9, "FFEV1FVC", 100)]},
    {"key": "tlco", "author": "GLI 2017 (Stanojevic)", "ref": TLCO_REF, "prefix": "GLITL_",
     "table": {"name": "GLI 2017 transfer factor", "file": "GLI2017TLCO.cfg", "ages": [5, 90]},
     "tokens": ["TLCO", "KCO", "ALVVOL"], "coefficients": TLCO, "range": {"ageLower": 5, "ageUpper": 85},
     "variables": [(102, "TLCO", 1), (103, "TLCO", 1), (106, "ALVVOL", 1), (107, "KCO", 1)]},
    {"key": "volumes", "author": "GLI 2021 (Hall)", "ref": VOLUME_REF, "prefix": "GLIVOL_",
     "table": {"name": "GLI 2021 lung volumes", "file": "GLI2021Volumes.cfg", "ages": [5, 80]},
     "tokens": ["FRC", "TLC", "RV", "RRVTLC", "ERV", "IC", "VC"], "coefficients": VOLUMES,
     "range": {"ageLower": 5, "ageUpper": 80},
     "variables": [(52, "VC", 1), (53, "IC", 1), (54, "ERV", 1), (60, "FRC", 1), (61, "RV", 1), (62, "TLC", 1),
                   (63, "RRVTLC", 1), (75, "FRC", 1), (76, "RV", 1), (77, "TLC", 1), (78, "RRVTLC", 1)]},
]


def texts(family, token, sex, scale):
    a0, age_form, a_age, height_form, a_height, p0, s_form, p_age, s_spline, q0, q1 = \
        family["coefficients"][(token, sex)]
    prefix = family["prefix"]
    m = (f"EXP({a0}{term(a_age, ln_or_plain(age_form, 'AGE'))}{term(a_height, ln_or_plain(height_form, 'HEIGHTCM'))}"
         f"+{prefix}M_SPLINE_{token})")
    s = f"EXP({p0}{term(p_age, ln_or_plain(s_form, 'AGE'))}" + (f"+{prefix}S_SPLINE_{token})" if s_spline else ")")
    l = q0 if q1 is None else f"{q0}{term(q1, 'LN(AGE)')}"
    scaled = f"{scale}*{m}" if scale != 1 else m
    sd = f"{scaled}*(1-(1-1.645*({l})*{s})^(1/({l})))/1.645"
    return {0: scaled, 1: sd, 2: l, 3: s}


KIND_NOTES = {
    0: "predicted value = M",
    1: "SD = (M - LLN)/1.645 with LLN = M*(1-1.645*L*S)^(1/L)",
    2: "L, the Box-Cox power of the LMS model",
    3: "S, the coefficient of variation of the LMS model",
}


def record(family, number, token, scale, kind):
    by_sex = {sex: texts(family, token, sex, scale)[kind] for sex in ("male", "female")}
    empty = {"male": ["", "", ""], "female": ["", "", ""]}
    equations = {"raceGroup0": {sex: [by_sex[sex], "", ""] for sex in ("male", "female")},
                 "raceGroup1": empty, "raceGroup2": empty, "raceGroup3": empty}
    note = KIND_NOTES[kind]
    if scale == 100:
        note += "; in percent (100 x the published fraction; L and S unchanged)"
    return {"variableNumber": number, "kind": kind, "guid": guid(f"{family['key']}/{number}/{kind}"),
            "source": f"{family['ref']}; {note}", "equations": equations}


def author(family):
    equations = [record(family, number, token, scale, kind)
                 for number, token, scale in family["variables"] for kind in range(4)]
    return {"name": family["author"], "guid": guid(family["key"]), "singleEquation": True, "siUnits": True,
            "flag3": False, "source": family["ref"], "referenceRange": family["range"], "equations": equations}


def table(family):
    prefix = family["prefix"]
    columns = layout(family["tokens"])
    t = dict(family["table"])
    t["tokenPrefix"] = prefix
    t["columnLimit"] = 2 + 6 * len(family["tokens"])
    t["variables"] = [{"mToken": f"{prefix}M_SPLINE_{name}", "sToken": f"{prefix}S_SPLINE_{name}",
                       "columns": columns[name]} for name in family["tokens"]]
    return {k: t[k] for k in ("name", "file", "tokenPrefix", "ages", "columnLimit", "variables")}


def choice(family, number):
    names = [family["author"], "", ""]
    guids = [guid(family["key"]), "", ""]
    return {"variableNumber": number, "authorNames": {"male": names, "female": list(names)},
            "authorGuids": {"male": guids, "female": list(guids)}}


def document():
    choices = [choice(f, number) for f in FAMILIES for number, _, _ in f["variables"]]
    return {
        "format": "kplpredicted-predset", "version": 1, "kind": "pf",
        "predSet": {
            "name": "GLI Global", "guid": guid("set"), "flag": False,
            "source": "GLI race-neutral spirometry (GLI Global 2022), transfer factor (GLI 2017) and static lung "
                      "volumes (GLI 2021); L, M and S for z-scores, LLN and ULN; the same values for every race",
            "ageGroups": {"guid": guid("age-groups"), "vcUsesFvcEquation": False,
                          "ageRanges": [[3, 95], [-1, -1], [-1, -1]]},
            "authorChoices": choices,
            "raceCorrections": [],
            "splineTables": [table(f) for f in FAMILIES],
        },
        "authors": [author(f) for f in FAMILIES],
    }


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = argv[1] if len(argv) > 1 else os.path.join(root, "data", "store", "pf-gli-global.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump(document(), f, indent=2, ensure_ascii=False)
        f.write("\n")
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
