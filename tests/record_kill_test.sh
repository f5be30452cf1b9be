#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program recording under Xvfb: three settings made with the Up key and
# "次の試行", a SIGKILL during the fourth trial, and exactly three complete rows in the
# file. Then a second run on the same file: one setting, Alt+C, a fourth row appended
# under the same header and the summary on standard output.
# Usage: record_kill_test.sh path/to/baldwin [screenshot.png]
set -euo pipefail
program=$(realpath "$1")
screenshot=${2:-}
renderer=$(dirname "$program")/baldwin-render
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

log="$work/trials.csv"
start_private_display
start_program "$program" --log "$log" --observer "kill, \"test\"" --seed 7 >"$work/out1.txt"
read -r x y _ _ < <(window_geometry "$APP_WINDOW")
xdotool windowfocus --sync "$APP_WINDOW"
if [ -n "$screenshot" ]; then
  wait_for_stimulus "$APP_WINDOW" "$renderer" "$work" test 60 || fail "the window is not painted"
  import -window "$APP_WINDOW" "$screenshot"
fi

next_trial() {  # Button1, 153 x 41 at (848, 580)
  xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1
}
ups=(3 5 2)
for n in "${ups[@]}"; do
  for _ in $(seq "$n"); do xdotool key Up; done
  next_trial
done
xdotool key Up Up
# Killed once the third trial is on the disk: the header and three rows.
wait_for_lines "$log" 4 || fail "$(($(wc -l <"$log") - 1)) rows after three trials"
kill -KILL "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 137 ] || fail "exit status $status after SIGKILL, expected 137"
echo "killed during the fourth trial; the file:"
cat "$log"

# Every record complete, the counts as made, the start values those of seed 7.
python3 - "$log" <<'PY' || fail "the rows are not the three settings made"
import csv, sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
assert text.endswith("\n"), "the file ends inside a line"
rows = list(csv.DictReader(text.splitlines(keepends=True), strict=True))
assert len(rows) == 3, f"{len(rows)} rows"
state = 7
for i, (row, ups) in enumerate(zip(rows, (3, 5, 2))):
    state = (state * 134775813 + 1) % 2**32
    start = 30 if state >> 31 == 0 else 150
    assert None not in row and None not in row.values(), f"row {i + 1} has the wrong number of fields"
    want = {"trial": str(i + 1), "observer": 'kill, "test"', "seed": "7", "up_steps": str(ups),
            "down_steps": "0", "start_length": str(start), "final_length": str(start + ups),
            "ended_by": "next_trial", "edited_by_typing": "false"}
    got = {k: row[k] for k in want}
    assert got == want, f"row {i + 1}: {got} != {want}"
PY

start_program "$program" --log "$log" --observer P02 >"$work/out2.txt"
xdotool windowfocus --sync "$APP_WINDOW"
xdotool key Up
xdotool key alt+c
status=0
wait_for_exit "$APP_PID" || fail "Alt+C did not end the program"
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit status $status after Alt+C"
echo "second run's standard output:"
cat "$work/out2.txt"
grep -q "^baldwin: 1 trial recorded in $log\$" "$work/out2.txt" || fail "no summary on standard output"
[ "$(grep -c '^observer,' "$log")" -eq 1 ] || fail "the header was written again"
python3 - "$log" <<'PY' || fail "the second run's row is not as made"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline=""), strict=True))
assert len(rows) == 4, f"{len(rows)} rows"
last = rows[3]
assert (last["trial"], last["observer"], last["up_steps"], last["ended_by"]) == ("1", "P02", "1", "window_closed"), last
assert last["session"] != rows[0]["session"], "both runs have the same session"
PY
echo "PASS: three complete rows after SIGKILL in the fourth trial; the next run appended its row and printed the summary"
