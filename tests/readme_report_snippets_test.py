# SPDX-License-Identifier: MIT
# The README's pandas and R snippets for summary.csv's numbers, as the README has them
# (the blocks that start "# summary.csv's"), on the statistics' test files: a record
# and a web table. Each number must be baldwin-summary --conditions's, which writes the
# table of summary.csv.
# Usage: readme_report_snippets_test.py README.md tests/data path/to/baldwin-summary
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pandas as pd

readme, data, summary_program = (os.path.abspath(arg) for arg in sys.argv[1:])
text = open(readme, encoding="utf-8").read()
marker = "# summary.csv's"
snippets = {lang: [b for b in re.findall(r"^```" + lang + r"\n(.*?)^```$", text, re.S | re.M) if b.startswith(marker)]
            for lang in ("python", "r")}
assert all(len(v) == 1 for v in snippets.values()), {k: len(v) for k, v in snippets.items()}

work = tempfile.mkdtemp()
failures = []
try:
    os.chdir(work)
    shutil.copy(os.path.join(data, "stats_record.csv"), "results.csv")
    shutil.copy(os.path.join(data, "stats_web.csv"), "web_data.csv")
    out = subprocess.run([summary_program, "--conditions", "results.csv", "web_data.csv"], capture_output=True,
                         text=True, check=True).stdout
    want = pd.read_csv(io.StringIO(out)).set_index(["shape", "figure_size", "test_length"])
    print(want[["observers", "constant_error_pct", "sd_pct", "ci95_low_pct", "ci95_high_pct"]])

    def compare(what, got):
        got = got.sort_index()
        if got.index.tolist() != want.index.tolist():
            failures.append(f"{what}: conditions {got.index.tolist()} where summary.csv has {want.index.tolist()}")
            return
        for column in ("observers", "constant_error_pct", "sd_pct", "ci95_low_pct", "ci95_high_pct"):
            for key, g, w in zip(got.index, got[column], want[column]):
                same = (pd.isna(g) and pd.isna(w)) or (not pd.isna(g) and not pd.isna(w) and
                                                       math.isclose(float(g), float(w), rel_tol=1e-9, abs_tol=1e-9))
                print(("ok   " if same else "FAIL ") + f"{what}: {key} {column}: {g} (summary.csv {w})")
                if not same:
                    failures.append(f"{what} {key} {column}")

    printed = []
    exec(snippets["python"][0], {"print": printed.append})
    compare("pandas", printed[0])

    with open("snippet.R", "w", encoding="utf-8") as f:
        f.write(snippets["r"][0])
    r = subprocess.run(["Rscript", "-e", 'exprs <- parse("snippet.R"); for (e in exprs) value <- eval(e); '
                        'write.csv(value, stdout(), row.names = FALSE)'], capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stderr)
        failures.append("R snippet")
    else:
        got = pd.read_csv(io.StringIO(r.stdout)).rename(columns={
            "pct.observers": "observers", "pct.mean": "constant_error_pct", "pct.sd": "sd_pct"})
        compare("R", got.set_index(["shape", "figure_size", "test_length"]))
finally:
    shutil.rmtree(work)
if failures:
    sys.exit(f"{len(failures)} failed: {failures}")
print("PASS: the README's snippets give summary.csv's numbers")
