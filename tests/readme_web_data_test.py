# SPDX-License-Identifier: MIT
# The README's snippet that reads a desktop record and the web example's CSV into one
# frame, as it stands there: the columns the two share have the same names and come first
# in the web CSV in the record's order, with numbers that pandas reads as numbers (no
# "null", the per cent with the record's three decimals), so that the frame's numeric
# columns are numeric and the two sources are told apart by the snippet's `source`.
# Usage: readme_web_data_test.py README.md desktop_record.csv web.csv
import csv
import os
import re
import shutil
import sys
import tempfile

import pandas as pd
from pandas.api.types import is_numeric_dtype

readme, desktop, web = (os.path.abspath(arg) for arg in sys.argv[1:])
blocks = re.findall(r"^```python\n(.*?)^```$", open(readme, encoding="utf-8").read(), re.S | re.M)
snippet = blocks[2]
failures = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail and not ok else ""))
    if not ok:
        failures.append(what)


with open(desktop, encoding="utf-8", newline="") as f:
    desktop_header = next(csv.reader(f))
with open(web, encoding="utf-8", newline="") as f:
    web_text = f.read()
web_rows = list(csv.reader(web_text.splitlines()))
web_header = web_rows[0]
shared = [name for name in desktop_header if name in web_header]
check("the web CSV starts with the columns it shares with the record, in the record's order",
      web_header[:len(shared)] == shared, f"{web_header[:len(shared)]} vs {shared}")
for name in ("observer", "trial", "shape", "test_length", "final_length", "constant_error_pct", "ended_by",
             "start_box", "plan_file", "plan_sha256", "plan_position", "plan_condition", "plan_repetition"):
    check(f"the web CSV has {name}", name in shared)
check("no cell of the web CSV is null", all(cell != "null" for row in web_rows[1:] for cell in row))
pct = web_header.index("constant_error_pct")
check("constant_error_pct has three decimals", all(re.fullmatch(r"-?\d+\.\d{3}", row[pct]) for row in web_rows[1:]),
      [row[pct] for row in web_rows[1:]])

work = tempfile.mkdtemp()
try:
    os.chdir(work)
    shutil.copy(desktop, "results.csv")
    shutil.copy(web, "web_results.csv")
    printed = []
    names = {"print": printed.append}
    exec(snippet, names)
    both = names["both"]
    check("the frame holds every row of both", len(both) == (len(pd.read_csv(desktop)) + len(web_rows) - 1))
    check("the frame tells the sources apart", sorted(both["source"].unique()) == ["desktop", "web"])
    numeric = [name for name in shared if is_numeric_dtype(pd.read_csv(desktop, usecols=[name])[name])]
    for name in ("trial", "duration_ms", "test_length", "figure_size", "start_length", "final_length",
                 "constant_error_px", "constant_error_pct", "up_steps", "down_steps", "seed", "plan_position"):
        check(f"{name} is numeric in both", name in numeric and is_numeric_dtype(both[name]), str(both[name].dtype))
    for name in numeric:
        check(f"{name} is numeric in the frame", is_numeric_dtype(both[name]), str(both[name].dtype))
    check("the snippet prints the means per source", len(printed) == 1 and "web" in str(printed[0]), printed)
finally:
    shutil.rmtree(work)
if failures:
    sys.exit(f"{len(failures)} failed: {failures}")
print("PASS: desktop and web data read into one frame")
