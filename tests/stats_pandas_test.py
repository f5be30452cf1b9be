# SPDX-License-Identifier: MIT
# baldwin-summary against pandas on the same files: pandas reads a desktop record and a
# web table as the README's snippet reads a record, keeps the finished trials by the
# README's rule, and works out every column of both tables itself; the two must agree in
# their cells and in every number (an empty field where pandas has none).
# Usage: stats_pandas_test.py path/to/baldwin-summary FILE...
import io
import math
import subprocess
import sys

import pandas as pd

program, files = sys.argv[1], sys.argv[2:]
keys = ["observer", "shape", "figure_size", "test_length"]
conditions = keys[1:]
wanted = keys + ["start_length", "final_length", "ended_by", "plan_file", "test_length_deg", "final_length_deg"]


def read(path):
    t = pd.read_csv(path, dtype={"observer": str}, keep_default_na=False, na_values=[""])
    return t.reindex(columns=wanted)  # older records and a web table lack some


trials = pd.concat([read(f) for f in files], ignore_index=True)
broken_off = trials["plan_file"].notna() & (trials["ended_by"] == "window_closed")
is_finished = trials["final_length"].notna() & ~broken_off
finished = trials[is_finished].copy()
finished["px"] = finished["final_length"] - finished["test_length"]
finished["pct"] = 100 * finished["px"] / finished["test_length"]
finished["deg"] = finished["final_length_deg"] - finished["test_length_deg"]
units = ("px", "pct", "deg")


def settings(rows, prefix):
    g = rows.groupby(keys)
    out = pd.DataFrame({prefix + "trials": g.size(), prefix + "pse_px": g["final_length"].mean()})
    for unit in units:
        out[prefix + "constant_error_" + unit] = g[unit].mean()
        out[prefix + "sd_" + unit] = g[unit].std(ddof=1)
    return out


cells = trials.groupby(keys).size().to_frame("n")
cells["unfinished"] = (~is_finished).groupby([trials[k] for k in keys]).sum()
by_observer = cells[["unfinished"]].join(settings(finished, ""))
for name, rows in (("ascending_", finished[finished["start_length"] < finished["test_length"]]),
                   ("descending_", finished[finished["start_length"] > finished["test_length"]])):
    by_observer = by_observer.join(settings(rows, name))
trial_columns = [c for c in by_observer.columns if c.endswith("trials")]
by_observer[trial_columns] = by_observer[trial_columns].fillna(0)
by_observer = by_observer.reset_index()

# Across observers: each observer's mean constant error is one value; the interval is
# mean -/+ t(0.975, n - 1) sd / sqrt(n), t from its closed forms for n = 2 and 3.
t975 = {1: math.tan(math.pi * 0.475), 2: 0.95 / math.sqrt(2 * 0.975 * 0.025)}
means = settings(finished, "").reset_index().groupby(conditions)
by_condition = means.size().to_frame("observers")
for unit in units:
    m = means["constant_error_" + unit]
    by_condition["constant_error_" + unit] = m.mean()
    by_condition["sd_" + unit] = m.std(ddof=1)
    n = by_condition["observers"]
    half = [t975[k - 1] * s / math.sqrt(k) if k > 1 else math.nan for k, s in zip(n, by_condition["sd_" + unit])]
    by_condition["ci95_low_" + unit] = by_condition["constant_error_" + unit] - half
    by_condition["ci95_high_" + unit] = by_condition["constant_error_" + unit] + half
by_condition = by_condition.reset_index()

failures = []


def compare(what, got, want, key):
    print(f"{what}: {len(got)} rows from baldwin-summary, {len(want)} from pandas")
    if list(got.columns) != list(want.columns):
        failures.append(f"{what}: columns {list(got.columns)} where pandas has {list(want.columns)}")
        return
    got = got.sort_values(key).reset_index(drop=True)
    want = want.sort_values(key).reset_index(drop=True)
    if got[key].values.tolist() != want[key].values.tolist():
        failures.append(f"{what}: cells {got[key].values.tolist()} where pandas has {want[key].values.tolist()}")
        return
    for column in got.columns[len(key):]:
        for i, (g, w) in enumerate(zip(got[column], want[column])):
            same = (math.isnan(g) and math.isnan(w)) or math.isclose(g, w, rel_tol=1e-12, abs_tol=1e-12)
            if not same:
                failures.append(f"{what}: {got.loc[i, key].tolist()} {column}: {g} where pandas has {w}")


for what, option, want, key in (("per observer", [], by_observer, keys),
                                ("across observers", ["--conditions"], by_condition, conditions)):
    out = subprocess.run([program] + option + files, capture_output=True, text=True, check=True).stdout
    got = pd.read_csv(io.StringIO(out), dtype={"observer": str}, keep_default_na=False, na_values=[""])
    compare(what, got, want, key)

for f in failures:
    print("FAIL " + f)
print(f"{len(failures)} differences")
sys.exit(1 if failures else 0)
