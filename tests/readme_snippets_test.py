# SPDX-License-Identifier: MIT
# The README's pandas, R and plot snippets, as the README has them, on the record of a
# resumed plan run (tests/data/resumed_record.csv): they count only finished trials. A
# plan trial broken off by the closing window and given again on --resume, and a trial
# without a setting, are left out; without a plan, the run's last trial ended by the
# closing window counts. The program itself reads the plan's run in that record as
# complete, so the snippets and --resume agree on what a finished trial is.
# Usage: readme_snippets_test.py README.md tests/data path/to/baldwin
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types

readme, data, program = (os.path.abspath(arg) for arg in sys.argv[1:])
text = open(readme, encoding="utf-8").read()
# The snippets for summary.csv's numbers run in readme_report_snippets_test.py.
blocks = {lang: [b for b in re.findall(r"^```" + lang + r"\n(.*?)^```$", text, re.S | re.M)
                 if not b.startswith("# summary.csv's")] for lang in ("python", "r")}
# The third Python snippet, desktop and web data in one frame, runs in the web tests
# (tests/readme_web_data_test.py), which have a web CSV.
assert len(blocks["python"]) == 3 and len(blocks["r"]) == 1, {k: len(v) for k, v in blocks.items()}
pandas_snippet, plot_snippet, _ = blocks["python"]
r_snippet = blocks["r"][0]

work = tempfile.mkdtemp()
try:
    os.chdir(work)
    shutil.copy(os.path.join(data, "resumed_record.csv"), "results.csv")
    shutil.copy(os.path.join(data, "classic_plan.csv"), "classic.csv")
    failures = []

    def check(what, got, want):
        same = math.isclose(got, want, abs_tol=1e-9) if isinstance(want, float) else got == want
        print(("ok   " if same else "FAIL ") + f"{what}: {got} (want {want})")
        if not same:
            failures.append(what)

    # The finished trials per condition: observer P01's plan run (circle: 30 % and 35 %,
    # not the 100 % of the trial broken off; square: 5 % and -5 %), and observer P02's
    # run without a plan (10 %, and 20 % in the trial the closing window ended; the trial
    # without a setting is left out).
    want = {("P01", "circle", 60, 20): (2, 19.5, 32.5), ("P01", "square", 60, 20): (2, 0.0, 0.0),
            ("P02", "square", 60, 80): (2, 9.0, 15.0)}

    printed = []
    exec(pandas_snippet, {"print": printed.append})
    table = printed[0]
    check("pandas: conditions", sorted(table.index.tolist()), sorted(want))
    for key, (count, px, pct) in want.items():
        if key not in table.index:
            continue
        check(f"pandas: {key} count", int(table.loc[key, ("constant_error_pct", "count")]), count)
        check(f"pandas: {key} mean px", float(table.loc[key, ("constant_error_px", "mean")]), px)
        check(f"pandas: {key} mean %", float(table.loc[key, ("constant_error_pct", "mean")]), pct)

    # R: the value of the snippet's last expression, written as CSV.
    with open("snippet.R", "w", encoding="utf-8") as f:
        f.write(r_snippet)
    r = subprocess.run(["Rscript", "-e", 'exprs <- parse("snippet.R"); for (e in exprs) value <- eval(e); '
                        'write.csv(value, stdout(), row.names = FALSE)'],
                       capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("R snippet")
        print(r.stderr)
    else:
        lines = r.stdout.strip().splitlines()
        rows = {}
        for line in lines[1:]:
            observer, shape, test, size, px, pct = [cell.strip('"') for cell in line.split(",")]
            rows[(observer, shape, int(test), int(size))] = (float(px), float(pct))
        check("R: conditions", sorted(rows), sorted(want))
        for key, (_, px, pct) in want.items():
            if key in rows:
                check(f"R: {key} mean px", rows[key][0], px)
                check(f"R: {key} mean %", rows[key][1], pct)

    # The plot: matplotlib and pandas' plotting stood in for, so that what is plotted
    # can be read.
    plotted = {}
    pyplot = types.ModuleType("matplotlib.pyplot")
    for name in ("xlabel", "ylabel", "axhline"):
        setattr(pyplot, name, lambda *args, **kwargs: None)
    pyplot.savefig = lambda path, *args, **kwargs: plotted.setdefault("file", path)
    matplotlib = types.ModuleType("matplotlib")
    matplotlib.pyplot = pyplot
    backend = types.ModuleType("snippet_plot_backend")
    backend.plot = lambda data, **kwargs: plotted.setdefault("data", data.copy())
    sys.modules.update({"matplotlib": matplotlib, "matplotlib.pyplot": pyplot, "snippet_plot_backend": backend})
    import pandas
    pandas.set_option("plotting.backend", "snippet_plot_backend")
    exec(plot_snippet, {})
    means = plotted["data"]
    check("plot: circle, size 20", float(means.loc[20, "circle"]), 32.5)
    check("plot: square, size 20", float(means.loc[20, "square"]), 0.0)
    check("plot: file", plotted.get("file"), "constant_error.png")

    # The program counts the same trials: the run is complete, nothing to resume.
    run = subprocess.run([program, "--plan", "classic.csv", "--log", "results.csv", "--observer", "P01", "--resume"],
                         capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check("--resume: status", run.returncode, 2)
    check("--resume: message", run.stderr,
          "baldwin: results.csv: all 4 trials of plan classic.csv for observer 'P01' are recorded already: "
          "nothing to resume\n")
finally:
    shutil.rmtree(work)
if failures:
    sys.exit(f"{len(failures)} failed: {failures}")
print("PASS: the README's snippets count only finished trials")
