#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under a locale that writes a decimal comma (de_DE.UTF-8), under
# Xvfb: a plan of two trials, the first ended with 次の試行, the second by SIGTERM; then
# --resume, which must find those rows and give the second trial again. Every row must
# have as many fields as the header and the constant error in per cent a decimal point,
# and the summary's means too.
# Usage: record_locale_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

locales=$(bash "$here/support/decimal_comma_locale.sh" "$work/locales") || fail "no de_DE.UTF-8 locale"
[ -z "$locales" ] || export LOCPATH=$locales
# For the programs this script starts: bash itself would look for the locale without
# the LOCPATH just set, and warn.
{ export LC_ALL=de_DE.UTF-8; } 2>/dev/null
[ "$(/usr/bin/printf '%.1f' 0.5)" = "0,5" ] || fail "the locale does not write a decimal comma: the test would prove nothing"

log="$work/results.csv"
plan="$work/design.csv"
# 1 pixel over a test length of 320 (0.3125 %), then 259 under it (-80.9375 %).
printf 'shape,figure_size,test_length,start_length\nsquare,80,320,321\ncircle,80,320,61\n' >"$plan"
run=(--log "$log" --observer P01 --plan "$plan" --order sequential --seed 9)

rows_in_file() { echo $(($(wc -l <"$log") - 1)); }
# Ends the program by SIGTERM and waits for it: it closes as by its close button.
terminate() {
  local status=0
  kill -TERM "$APP_PID"
  timeout 10 tail --pid="$APP_PID" -f /dev/null || fail "SIGTERM did not end the program"
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 143 ] || fail "exit status $status after SIGTERM, expected 143"
}

start_private_display
start_program "$program" "${run[@]}" >"$work/out1.txt"
read -r x y _ _ < <(window_geometry "$APP_WINDOW")
# 次の試行 (Button1, 153 x 41 at 848, 580); its row is on the disk before the next trial.
xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1
for _ in $(seq 100); do [ "$(rows_in_file)" -lt 1 ] || break; sleep 0.1; done
[ "$(rows_in_file)" -eq 1 ] || fail "no row after 次の試行"
terminate
echo "first run's standard output:"
cat "$work/out1.txt"

start_program "$program" "${run[@]}" --resume >"$work/out2.txt" ||
  fail "--resume did not open the window; the record: $(cat "$log")"
terminate
echo "resumed run's standard output:"
cat "$work/out2.txt"
echo "the record:"
cat "$log"

python3 - "$log" "$work/out1.txt" "$work/out2.txt" <<'PY' || fail "the record or the summary is not as under the C locale"
import csv, sys
log, out1, out2 = sys.argv[1:]
rows = list(csv.DictReader(open(log, encoding="utf-8", newline=""), strict=True))
for row in rows:
    assert None not in row and None not in row.values(), f"a row with more or fewer fields than the header: {row}"
got = [(r["trial"], r["plan_position"], r["ended_by"], r["final_length"], r["constant_error_px"],
        r["constant_error_pct"]) for r in rows]
want = [("1", "1", "next_trial", "321", "1", "0.313"),
        ("2", "2", "window_closed", "61", "-259", "-80.938"),
        ("3", "2", "window_closed", "61", "-259", "-80.938")]
assert got == want, f"{got} != {want}"

def summary(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    if len(lines) == 1:  # no trial finished: no table
        return []
    assert lines[1].split() == ["shape", "test_length", "figure_size", "trials", "mean_px", "sd_px",
                                "mean_pct", "sd_pct"], lines
    return [line.split() for line in lines[2:]]
# The second trial, broken off by SIGTERM both times, is not a finished trial.
assert summary(out1) == [["square", "320", "80", "1", "1.00", "-", "0.31", "-"]], summary(out1)
assert summary(out2) == [], summary(out2)
PY
echo "PASS: under de_DE.UTF-8 the rows keep the header's columns and decimal points, the summary too, and --resume goes on"
