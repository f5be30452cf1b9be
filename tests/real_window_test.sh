#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a real X server: where its window opens, that Up in it makes the
# comparison line one pixel longer on screen, that a path typed into Edit3 and a click on
# "テスト刺激を保存" write the renderer's file of the same stimulus, and that Alt+C ends it
# with exit code 0.
# Usage: real_window_test.sh path/to/baldwin [path/to/baldwin-render]
set -euo pipefail
program=$(realpath "$1")
renderer=$(realpath "${2:-$(dirname "$program")/baldwin-render}")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

start_private_display
start_program "$program"

# Without a window manager there is no frame, so the client area sits where the
# frame's top-left corner was asked to be.
read -r x y w h < <(window_geometry "$APP_WINDOW")
echo "window at ($x, $y), client $w x $h"
[ "$x $y" = "4 12" ] || fail "window at ($x, $y), expected (4, 12)"
[ "$w $h" = "1008 699" ] || fail "client area $w x $h, expected 1008 x 699"
# Painted: the test stimulus is the renderer's (L 60, S 80, square).
wait_for_stimulus "$APP_WINDOW" "$renderer" "$work" test 60 || fail "the window does not show the test stimulus"

# Row 200 of the comparison image (Image2 at 512, 56 in the client area, 400 wide) as
# one character per pixel: '#' black, '.' anything else.
comparison_row() {
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "400x1+$((x + 512))+$((y + 56 + 200))" +repage \
      -depth 8 txt:- | awk 'NR > 1 {print ($3 == "#000000") ? "#" : "."}' | tr -d '\n'
}
# Length of the black run through the figure centre, column 200 of the image.
centre_run() {
  local row=$1 left=200 right=200
  [ "${row:200:1}" = "#" ] || { echo 0; return; }
  while [ $left -gt 0 ] && [ "${row:$((left - 1)):1}" = "#" ]; do left=$((left - 1)); done
  while [ $right -lt 399 ] && [ "${row:$((right + 1)):1}" = "#" ]; do right=$((right + 1)); done
  echo $((right - left + 1))
}

before=$(comparison_row before)
[ ${#before} -eq 400 ] || fail "could not read row 200 of the comparison (${#before} pixels)"
xdotool windowfocus --sync "$APP_WINDOW"
xdotool key Up
row_changed() { after=$(comparison_row after); [ "$after" != "$before" ]; }
wait_until row_changed || fail "Up changed nothing on screen"
run_before=$(centre_run "$before")
run_after=$(centre_run "$after")
black_before=$(tr -cd '#' <<<"$before" | wc -c)
black_after=$(tr -cd '#' <<<"$after" | wc -c)
echo "black run through the centre: $run_before -> $run_after; black pixels in the row: $black_before -> $black_after"
[ "$run_before" -gt 0 ] || fail "no line through the centre of the comparison"
[ "$run_after" -eq $((run_before + 1)) ] || fail "Up did not lengthen the line by one pixel"
[ "$black_after" -eq $((black_before + 1)) ] || fail "Up changed the row by more than one pixel"

# The test stimulus is still the stored one (L 60, S 80, square): Up changed only the
# comparison. Edit3 is at (680, 644) and Button3 at (680, 584), 201 and 157 wide.
saved="$work/saved/stimulus.bmp"
mkdir "$work/saved"
xdotool mousemove $((x + 680 + 100)) $((y + 644 + 13)) click 1
xdotool key ctrl+a
xdotool type --delay 5 "$saved"
xdotool mousemove $((x + 680 + 78)) $((y + 584 + 18)) click 1
# The file takes its name only once it is complete.
wait_until test -e "$saved" || fail "no file at $saved after the click on テスト刺激を保存"
"$renderer" --stimulus test --length 60 --size 80 --shape square -o "$work/rendered.bmp" >/dev/null
cmp "$saved" "$work/rendered.bmp" || fail "the saved file differs from the renderer's"
[ "$(ls -A "$work/saved")" = "stimulus.bmp" ] || fail "more than the file in its folder: $(ls -A "$work/saved")"
echo "saved $(stat -c %s "$saved") bytes, equal to the renderer's test stimulus"

xdotool key alt+c
status=0
wait_for_exit "$APP_PID" || fail "Alt+C did not end the program"
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS: opened at (4, 12) with 1008 x 699, Up drew one pixel more, the save matched the renderer, Alt+C exited with 0"
