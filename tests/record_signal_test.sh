#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program recording under Xvfb, stopped by a signal during a trial (kill,
# Ctrl+C, a logout): the running trial still gets its complete row, the summary is on
# standard output and the shell sees the signal (status 128 + N). The same with an error
# box open when the signal comes. A signal ignored at the start (nohup) stays ignored.
# Usage: record_signal_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
renderer=$(dirname "$program")/baldwin-render
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

start_private_display

# Starts a recording run on $log with seed 7 (starts 30, then 150), sets one setting
# (3 x Up, 次の試行) and presses Up $ups times in the second trial; returns once the
# comparison on screen shows them all, so that a signal comes after them.
run_two_trials() {
  start_program "$@" --log "$log" --observer P01 --seed 7 >"$work/out.txt"
  read -r x y _ _ < <(window_geometry "$APP_WINDOW")
  xdotool windowfocus --sync "$APP_WINDOW"
  xdotool key Up Up Up
  xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1  # Button1
  local i
  for ((i = 0; i < ups; i++)); do xdotool key Up; done
  wait_for_stimulus "$APP_WINDOW" "$renderer" "$work" comparison $((150 + ups)) ||
    fail "the comparison does not show $ups presses of Up in the second trial"
}

# Sends the signal and waits for the program; the exit status must be 128 + N.
stop_with() {
  local signal=$1 status=0
  kill -s "$signal" "$APP_PID"
  wait_for_exit "$APP_PID" || fail "SIG$signal did not end the program"
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "exit status $status after SIG$signal"
}

# Both trials' rows, complete and once each, the second ended by the close; the summary.
check_record() {
  python3 - "$log" "$ups" <<'PY' || fail "the rows after SIG$1 are not the two trials made"
import csv, sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
ups = int(sys.argv[2])
assert text.endswith("\n"), "the file ends inside a line"
rows = list(csv.DictReader(text.splitlines(keepends=True), strict=True))
assert len(rows) == 2, f"{len(rows)} rows"
for row in rows:
    assert None not in row and None not in row.values(), f"a row with the wrong number of fields: {row}"
got = [(r["trial"], r["start_length"], r["up_steps"], r["final_length"], r["ended_by"]) for r in rows]
want = [("1", "30", "3", "33", "next_trial"), ("2", "150", str(ups), str(150 + ups), "window_closed")]
assert got == want, f"{got} != {want}"
PY
  grep -q "^baldwin: 2 trials recorded in $log\$" "$work/out.txt" || fail "no summary after SIG$1: $(cat "$work/out.txt")"
}

declare -A ups_before=([TERM]=2 [INT]=5 [HUP]=1)
for signal in TERM INT HUP; do
  log="$work/$signal.csv"
  ups=${ups_before[$signal]}
  # A background job of a script starts with SIGINT ignored; a terminal's job does not.
  run_two_trials env --default-signal=INT "$program"
  stop_with "$signal"
  check_record "$signal"
  echo "SIG$signal: exit status $((128 + $(kill -l "$signal"))), standard output:"
  cat "$work/out.txt"
done
echo "the file after SIGHUP:"
cat "$log"

# An error box open (a save to a folder that does not exist) when SIGTERM comes: the box
# must not hold the program, and the trial still has exactly one row.
log="$work/box.csv"
ups=4
run_two_trials "$program"
xdotool mousemove $((x + 680 + 100)) $((y + 644 + 13)) click 1  # Edit3
xdotool key ctrl+a
xdotool type --delay 5 "$work/missing/stimulus.bmp"
xdotool mousemove $((x + 680 + 78)) $((y + 584 + 18)) click 1  # Button3
wait_for_windows "$APP_PID" 2 >/dev/null || fail "no error box after the save to a missing folder"
stop_with TERM
check_record TERM
echo "SIGTERM with the error box open: the row and the summary"

# Started with SIGHUP ignored, the program goes on after one: it has not taken the
# signal over, and the SIGTERM after it, not the SIGHUP, ends it.
log="$work/nohup.csv"
ups=1
run_two_trials nohup "$program"
hup_bit=$((1 << ($(kill -l HUP) - 1)))
(( 0x$(sed -n 's/^SigIgn:\t//p' "/proc/$APP_PID/status") & hup_bit )) ||
  fail "the program started under nohup no longer ignores SIGHUP"
kill -s HUP "$APP_PID"
stop_with TERM
check_record TERM
echo "PASS: SIGTERM, SIGINT and SIGHUP during a trial left its row and the summary, also with an error box open; nohup kept SIGHUP ignored"
