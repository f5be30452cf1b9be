#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program recording under Xvfb, ended with nobody at the screen: SIGTERM, SIGHUP
# or SIGINT (each followed by a second signal, as a logout sends them), or the X server
# killed, while a trial runs, while the error box of a refused row is open, while the
# box for rows not on the disk is open, while its file dialog is open, while the
# message that a plan is complete is open, or while the results window that follows it
# (--results) is open. Each time the program must end by itself (it used to spin for ever; the time it took is printed, and 2 s is what it should take on
# an idle machine, which a loaded one need not meet), every finished trial must be in the file or printed on standard error, exactly once,
# the summary must be on standard output, and the exit status must be 3 with rows given
# up, otherwise 128 + N for a signal and 1 for the display gone.
# Usage: record_shutdown_test.sh path/to/baldwin trial|error_box|unsaved_box|file_dialog|plan_complete|results_window...
set -euo pipefail
program=$(realpath "$1")
shift
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT
# A pipe nobody writes to: reading it with a time-out waits without starting a process.
mkfifo "$work/nap"
exec {nap}<>"$work/nap"

# Waits until the program shows a window whose title matches $1 (a regular expression).
# A search fails when a window it looks at goes away meanwhile (a box closing): then it
# looks again.
wait_for_window() {
  wait_until shows_window "$1" || fail "$case: no window titled '$1' appeared"
  echo "$shown"
}
shows_window() {
  shown=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n 1) || true
  [ -n "$shown" ]
}

# Waits until the record holds $1 lines.
wait_for_rows() { wait_for_lines "$log" "$1" || fail "$case: the record never held $1 lines"; }

next_trial() {  # Button1, 153 x 41 at (848, 580)
  xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1
}

# Brings the program to the moment named by $1; sets `finished`, the trials that end
# with a row, and `given_up`, whether rows cannot be written.
reach() {
  local plan=()
  if [ "$1" = plan_complete ] || [ "$1" = results_window ]; then
    printf 'shape,figure_size,test_length,start_length\nsquare,80,60,30\n' >"$work/one_trial.csv"
    plan=(--plan "$work/one_trial.csv")
  fi
  [ "$1" != results_window ] || plan+=(--results)
  start_program env --default-signal=INT "$program" "${plan[@]}" --log "$log" --observer P01 --seed 7 \
    >"$work/out.txt" 2>"$work/err.txt"
  read -r x y _ _ < <(window_geometry "$APP_WINDOW")
  xdotool windowfocus --sync "$APP_WINDOW"
  xdotool key Up Up Up
  given_up=0
  case $1 in
    trial | plan_complete | results_window)
      next_trial
      wait_for_rows 2  # the header and trial 1; trial 2 runs, or the plan is complete
      finished=2
      [ "$1" = trial ] && return
      finished=1
      # The message bears the window's title: it is the other window shown.
      box=$(wait_for_windows "$APP_PID" 2 | grep -vx "$APP_WINDOW" | head -n 1) || true
      [ -n "$box" ] || fail "$case: no message that the plan is complete"
      [ "$1" = plan_complete ] && return
      xdotool windowfocus --sync "$box" key Return
      wait_for_window '^測定結果：観察者 P01$' >/dev/null
      return
      ;;
  esac
  # The record moved away and a folder put in its place, while no row is being written
  # (a row that is, the program may count as written to the file moved away and as not
  # written both): no row can be written any more.
  mv "$log" "$log.before"
  mkdir "$log"
  given_up=1
  finished=1
  case $1 in
    error_box)
      next_trial  # trial 1's row is refused; trial 2 does not start behind the box
      wait_for_window '^baldwin$' >/dev/null
      ;;
    unsaved_box | file_dialog)
      xdotool key alt+c
      box=$(wait_for_window '^baldwin$')
      if [ "$1" = file_dialog ]; then
        xdotool windowfocus --sync "$box" key alt+s
        wait_for_window '保存されていない試行の記録の保存先' >/dev/null
      fi
      ;;
  esac
}

# Whether signal number $1, sent to the program, still waits to be taken by it.
signal_pending() {
  local line
  while IFS= read -r line; do
    [[ $line == ShdPnd:* ]] && return $(((16#${line##*[[:space:]]} >> ($1 - 1) & 1) == 0))
  done 2>/dev/null <"/proc/$APP_PID/status"
  return 1
}

# Ends the program by $1 (TERM, HUP, INT, or X: the X server killed); checks how long it
# took and its status.
stop_by() {
  local started elapsed status=0 want i number second
  # From the first signal to the end nothing is started that would take the machine's
  # time from the program: builtins only.
  [ "$1" = X ] || number=$(kill -l "$1")
  second=$([ "$1" = HUP ] && echo TERM || echo HUP)
  started=${EPOCHREALTIME/[.,]/}  # microseconds
  if [ "$1" = X ]; then
    kill -KILL "$XVFB_PID"
  else
    kill -s "$1" "$APP_PID"
    # Once the program has taken it (two at once could come in either order), a second
    # signal, as a logout sends SIGTERM and SIGHUP: it must not hold up the end.
    for ((i = 0; i < 1000; i++)); do
      signal_pending "$number" || break
      read -r -t 0.002 -u "$nap" _ || true
    done
    kill -s "$second" "$APP_PID" 2>/dev/null || true  # unless it has ended
  fi
  # The shell takes the ended program at once; only one that does not end is killed.
  for ((i = 0; i < PATIENCE * 200; i++)); do
    kill -0 "$APP_PID" 2>/dev/null || break
    read -r -t 0.005 -u "$nap" _ || true
  done
  elapsed=$(((${EPOCHREALTIME/[.,]/} - started) / 1000))  # milliseconds
  kill -KILL "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || status=$?
  APP_PID=
  [ "$1" != X ] || { wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=; }
  if [ "$given_up" = 1 ]; then
    want=3
  elif [ "$1" = X ]; then
    want=1
  else
    want=$((128 + number))
  fi
  echo "$case: ended $elapsed ms after the stop, status $status"
  [ "$elapsed" -lt $((PATIENCE * 1000)) ] || fail "$case: the program did not end by itself within $PATIENCE s"
  [ "$status" -eq "$want" ] || fail "$case: exit status $status, expected $want; standard error: $(cat "$work/err.txt")"
}

# Every finished trial once, in the file or on standard error, each row whole; the summary.
check_rows() {
  python3 - "$log" "$work/err.txt" "$work/out.txt" "$finished" "$given_up" <<'PY' || fail "$case: the rows or the summary are wrong"
import csv, os, re, sys
log, err, out, finished, given_up = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5] == "1"
def rows(lines):
    records = list(csv.reader(lines, strict=True))
    header, body = records[0], records[1:]
    for r in body:
        assert len(r) == len(header), f"a row with {len(r)} fields under {len(header)} columns: {r}"
    return [dict(zip(header, r)) for r in body]
written = []
for path in (log + ".before", log):  # the record moved away (its header only), the record
    if os.path.isfile(path):
        text = open(path, encoding="utf-8", newline="").read()
        assert text.endswith("\n"), "the file ends inside a line"
        written += rows(text.splitlines(keepends=True))
printed = []
lines = open(err, encoding="utf-8").read().splitlines()
for i, line in enumerate(lines):
    m = re.fullmatch(r"baldwin: (\d+) row\(s\) could not be written to .*; here they are:", line)
    if m:
        printed = rows(lines[i + 1:i + 2 + int(m.group(1))])
        assert len(printed) == int(m.group(1)), f"{len(printed)} rows printed, {m.group(1)} announced"
assert bool(printed) == given_up, f"rows printed: {len(printed)}"
trials = sorted(int(r["trial"]) for r in written + printed)
assert trials == list(range(1, finished + 1)), f"trials in the file {[r['trial'] for r in written]}, printed {[r['trial'] for r in printed]}"
assert all(r["observer"] == "P01" and r["seed"] == "7" for r in written + printed)
summary = open(out, encoding="utf-8").read().splitlines()
assert summary, "no summary"
trials = f"{finished} trial" + ("s" if finished != 1 else "")
if given_up:  # the rows written before the record was moved count as written to it
    want = f"baldwin: {trials}: {len(written)} written to {log}, {len(printed)} not written"
else:
    want = f"baldwin: {trials} recorded in {log}"
assert summary[0] == want, f"{summary[0]!r} != {want!r}"
assert summary.count(want) == 1, "the summary is printed more than once"
PY
}

for moment in "$@"; do
  for stop in TERM HUP INT X; do
    case="$moment, $stop"
    log="$work/$moment-$stop.csv"
    start_private_display
    reach "$moment"
    stop_by "$stop"
    check_rows
    stop_private_display
    XVFB_PID=
  done
done
echo "PASS: $* ended by SIGTERM, SIGHUP, SIGINT and the X server's end, each by itself (times above), every trial kept once, the summary printed"
