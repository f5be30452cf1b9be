# SPDX-License-Identifier: MIT
# baldwin-report on the statistics' fixtures: its tables are baldwin-summary's, its curve
# decodes to a drawn picture of the promised size in both languages, its page carries
# the table and that very picture, it needs no display, bad usage and bad input fail
# with their status and leave the output folder as it was.
# Usage: report_tool_test.py path/to/baldwin-report path/to/baldwin-summary RECORD WEB
import base64
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

report, summary, record, web = sys.argv[1:5]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


# No display and no platform named: the tool must choose its own.
environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def run(*args):
    return subprocess.run([report, *args], capture_output=True, text=True, env=environment, timeout=120)


def rgb_pixels(png):
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [raw[i:i + 3] for i in range(0, len(raw), 3)]


with tempfile.TemporaryDirectory() as work:
    labels = {"en": ["Figure size (px)", "Constant error (%)"], "ja": ["図形の大きさ (px)", "恒常誤差 (%)"]}
    ci = {"en": "Error bars: 95% CI across observers", "ja": "誤差棒: 観察者間の95%信頼区間"}
    sd = {"en": "Error bars: SD of the settings (one observer)", "ja": "誤差棒: 設定値の標準偏差 (観察者1名)"}
    # Two observers share conditions in both files; the web file alone has one observer,
    # with two settings of a condition.
    runs = [("en", [record, web], ci, sd), ("ja", [record, web], ci, sd), ("en", [web], sd, ci)]
    for number, (language, inputs, bars, other_bars) in enumerate(runs):
        tables = {
            "summary.csv": subprocess.run([summary, "--conditions", *inputs], capture_output=True, check=True).stdout,
            "observers.csv": subprocess.run([summary, *inputs], capture_output=True, check=True).stdout,
        }
        texts = labels[language] + [bars[language]]
        out = os.path.join(work, f"{number}-{language}")
        os.makedirs(out)
        with open(os.path.join(out, "keep.txt"), "w") as keep:
            keep.write("mine\n")
        with open(os.path.join(out, "summary.csv"), "w") as old:
            old.write("an older summary, longer than the new one " * 100)
        done = run("-o", out, "--lang", language, *inputs)
        check(done.returncode == 0, f"{language}: exit {done.returncode}: {done.stderr}")
        check(sorted(os.listdir(out)) == ["curve.png", "curve.svg", "keep.txt", "observers.csv", "report.html",
                                          "summary.csv"], f"{language}: files {sorted(os.listdir(out))}")
        with open(os.path.join(out, "keep.txt")) as keep:
            check(keep.read() == "mine\n", f"{language}: a file of the folder's own was changed")
        for name, expected in tables.items():
            with open(os.path.join(out, name), "rb") as table:
                check(table.read() == expected, f"{language}: {name} is not baldwin-summary's table")

        png = os.path.join(out, "curve.png")
        size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True)
        check(size.stdout == "960 640", f"{language}: curve.png is '{size.stdout}' {size.stderr}")
        pixels = rgb_pixels(png)
        red = sum(1 for r, g, b in pixels if r > 180 and g < 90 and b < 90)  # the squares' line
        blue = sum(1 for r, g, b in pixels if b > 180 and r < 90 and g < 130)  # the circles'
        dark = sum(1 for r, g, b in pixels if r + g + b < 300)  # the texts
        check(red > 50 and blue > 50 and dark > 500, f"{language}: red {red}, blue {blue}, dark {dark} pixels")

        svg = ElementTree.parse(os.path.join(out, "curve.svg"))
        # Qt writes a line in runs, one <text> element per script.
        svg_text = "".join(element.text or "" for element in svg.getroot().iter() if element.tag.endswith("}text"))
        for text in texts:
            check(text in svg_text, f"{language}: curve.svg lacks '{text}'")
        for other in (labels["ja" if language == "en" else "en"][1], other_bars[language]):
            check(other not in svg_text, f"{language}: curve.svg has '{other}'")

        with open(os.path.join(out, "report.html"), encoding="utf-8") as page_file:
            page = page_file.read()
        with open(png, "rb") as png_file:
            check(f"data:image/png;base64,{base64.b64encode(png_file.read()).decode()}\"" in page,
                  f"{language}: report.html does not hold curve.png")
        row = tables["summary.csv"].decode().splitlines()[1].split(",")
        check("<th>constant_error_pct</th>" in page and "<td>" + "</td><td>".join(row) + "</td>" in page,
              f"{language}: report.html lacks the table's header or first row")
        check(f'<html lang="{language}">' in page, f"{language}: the page's language")

    # Usage, unreadable input and input that is no record: each exit status, its words,
    # and the folder as it was.
    out = os.path.join(work, "untouched")
    os.makedirs(out)
    with open(os.path.join(out, "summary.csv"), "w") as old:
        old.write("old\n")
    not_a_record = os.path.join(work, "notes.txt")
    with open(not_a_record, "w") as notes:
        notes.write("shopping list\nmilk\n")
    missing = os.path.join(work, "no such record.csv")
    cases = [
        ([], 2, "no file given"),
        (["-o", out, "--lang", "fr", record], 2, "'fr'"),
        (["-o", out, "--colour", record], 2, "'--colour'"),
        (["-o", out, record, "--lang"], 2, "needs a value"),
        (["-o", out, record, missing], 1, missing + ": No such file or directory"),
        (["-o", out, not_a_record], 1, not_a_record + ": "),
    ]
    for args, status, words in cases:
        done = run(*args)
        check(done.returncode == status and words in done.stderr and done.stdout == "",
              f"{args}: exit {done.returncode}, stderr {done.stderr!r}")
    check(os.listdir(out) == ["summary.csv"], f"files after the failures: {os.listdir(out)}")
    with open(os.path.join(out, "summary.csv")) as old:
        check(old.read() == "old\n", "a failure changed the folder's summary.csv")

    for option in ("--help", "--version"):
        done = run(option)
        check(done.returncode == 0 and done.stdout.startswith(("Usage: baldwin-report", "baldwin-report ")),
              f"{option}: exit {done.returncode}, {done.stdout[:40]!r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
