#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A plan run in the real program under Xvfb: 12 trials (three conditions from both
# starts, twice), a SIGKILL during a trial drawn at random, a --resume, and the rest to
# the closing message and, as the resumed run asked for them, the results, closed with
# Return. Then each planned trial is in the record exactly once, in the planned order,
# and each condition ran from both starts in each repetition.
# Usage: plan_resume_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT
log="$work/results.csv"
plan="$work/design.csv"
printf 'shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n正方形,140,80\n' >"$plan"
# The trial that is running when the program is killed: 2 to 11.
killed_in=$((RANDOM % 10 + 2))
echo "killing during trial $killed_in of 12"

start_private_display
ups_of() { echo $(($1 % 3 + 1)); }  # presses of Up in the trial at a position
next_trial() {  # Button1, 153 x 41 at (848, 580)
  xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1
}
run_trials() {  # from position $1 to $2, each set and ended with 次の試行
  local p
  for p in $(seq "$1" "$2"); do
    for _ in $(seq "$(ups_of "$p")"); do xdotool key Up; done
    next_trial
  done
}

start_program "$program" --log "$log" --observer P01 --plan "$plan" --repetitions 2 >"$work/out1.txt"
read -r x y _ _ < <(window_geometry "$APP_WINDOW")
xdotool windowfocus --sync "$APP_WINDOW"
run_trials 1 $((killed_in - 1))
xdotool key Up
# Killed once the last trial ended is on the disk: the header and its row.
wait_for_lines "$log" "$killed_in" || fail "$(($(wc -l <"$log") - 1)) rows, not $((killed_in - 1)), after $((killed_in - 1)) trials"
kill -KILL "$APP_PID"
wait "$APP_PID" || true
APP_PID=
[ "$(($(wc -l <"$log") - 1))" -eq $((killed_in - 1)) ] || fail "$(($(wc -l <"$log") - 1)) rows before the resume"

# Resumed without --repetitions: the record says how the run was made.
start_program "$program" --log "$log" --observer P01 --plan "$plan" --resume --results >"$work/out2.txt"
read -r x y _ _ < <(window_geometry "$APP_WINDOW")
xdotool windowfocus --sync "$APP_WINDOW"
run_trials "$killed_in" 12
# Return answers the closing message, once it is there and has the focus.
box=$(wait_for_windows "$APP_PID" 2 | grep -vx "$APP_WINDOW" | head -n 1) || true
[ -n "$box" ] || fail "no closing message after the last trial"
xdotool windowfocus --sync "$box"
xdotool key Return
# The results window opens once every row is in the record; Return closes it.
shows_results() {
  results=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^測定結果：観察者 P01$' 2>/dev/null | head -n 1) || true
  [ -n "$results" ]
}
wait_until shows_results || fail "no results window after the closing message"
[ "$(wc -l <"$log")" -eq 13 ] || fail "$(($(wc -l <"$log") - 1)) rows in the record while the results are shown"
xdotool windowfocus --sync "$results"
xdotool key Return
status=0
wait_for_exit "$APP_PID" || fail "the window did not close after the last trial"
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit status $status after the plan's end"
grep -q "^baldwin: $((13 - killed_in)) trials\? recorded in $log\$" "$work/out2.txt" || fail "no summary: $(cat "$work/out2.txt")"

python3 - "$log" "$killed_in" <<'PY' || fail "the record is not the plan's trials, each once"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline=""), strict=True))
killed_in = int(sys.argv[2])
assert len(rows) == 12, f"{len(rows)} rows"
conditions = {"1": ("square", "40", "60"), "2": ("circle", "100", "60"), "3": ("square", "140", "80")}
seen = set()
for i, row in enumerate(rows, start=1):
    assert row["trial"] == str(i) and row["plan_position"] == str(i), (i, row["trial"], row["plan_position"])
    assert (row["shape"], row["figure_size"], row["test_length"]) == conditions[row["plan_condition"]], row
    assert (row["start_box"], row["start_length"]) in (("Edit4", "30"), ("Edit13", "150")), row
    assert row["final_length"] == str(int(row["start_length"]) + i % 3 + 1), row
    # Every trial of the first repetition before any of the second.
    assert row["plan_repetition"] == ("1" if i <= 6 else "2"), row
    assert row["plan_trials"] == "12" and row["plan_repetitions"] == "2", row
    key = (row["plan_condition"], row["start_box"], row["plan_repetition"])
    assert key not in seen, f"{key} twice"
    seen.add(key)
assert len(seen) == 12
assert len({(r["seed"], r["plan_sha256"], r["plan_order"]) for r in rows}) == 1, "one run"
assert rows[killed_in - 2]["session"] != rows[killed_in - 1]["session"], "the resumed rows are another session's"
PY
echo "PASS: killed in trial $killed_in, resumed, 12 planned trials each once and in order"
