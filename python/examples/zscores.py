# Reads a cohort with pandas, computes its GLI 2012 values, plots the FEV1/FVC z-scores.
import sys
import matplotlib; matplotlib.use("Agg")
import matplotlib.pyplot as plt
import pandas as pd
import kplpredicted

cohort = pd.read_csv(sys.argv[1] if len(sys.argv) > 1 else "data/examples/cohort.csv", comment="#", float_precision="round_trip")
rows = kplpredicted.batch(cohort, set="GLI 2012", variables=["FEV1", "FVC", "FEV1/FVC"])
ratio = rows[rows.name == "FEV1/FVC"].dropna(subset=["zScore"])
ratio.plot.scatter(x="measured", y="zScore", title="FEV1/FVC z-scores (GLI 2012)")
plt.axhline(-1.645, linestyle="--"); plt.savefig("zscores.png")
print(ratio[["id", "measured", "predicted", "lln", "zScore"]].head().to_string(index=False))
