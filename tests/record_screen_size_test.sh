#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen's size in the record of the real program under Xvfb: as the server reports
# it, as given by --screen-width-mm, and none from a server whose size is no screen's,
# which says so on standard error and leaves the columns empty. Without its RandR
# extension Xvfb reports the millimetres of its resolution (-dpi): 120 dpi, 0.212 mm a
# pixel; 10 dpi, 2.54 mm. The expected
# millimetres come from xdpyinfo, the angles from Python's math.atan. Last, a record of
# an older version is refused with --viewing-distance and left as it was.
# Usage: record_screen_size_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

# One trial ended by 次の試行 (Button1, 153 x 41 at 848, 580), then SIGTERM, which ends
# the second one; the record is then $work/NAME.csv. Usage: one_trial NAME OPTION...
one_trial() {
  local log="$work/$1.csv"
  shift
  start_program "$program" --log "$log" --observer P01 --seed 7 "$@" >"$work/out.txt" 2>"$work/err.txt"
  local x y
  read -r x y _ _ < <(window_geometry "$APP_WINDOW")
  xdotool mousemove $((x + 848 + 76)) $((y + 580 + 20)) click 1
  wait_for_lines "$log" 2 || fail "no row after 次の試行"
  kill -TERM "$APP_PID"
  wait_for_exit "$APP_PID" || fail "SIGTERM did not end the program"
  wait "$APP_PID" || true
  APP_PID=
  echo "== $log: standard error:"
  cat "$work/err.txt"
}

# Checks the first row's columns against the server's millimetres.
# Usage: check NAME WIDTH_PX HEIGHT_PX WIDTH_MM HEIGHT_MM SOURCE DISTANCE_MM
check() {
  python3 - "$work/$1.csv" "${@:2}" <<'PY' || fail "$1: the screen's columns are not as expected"
import csv, math, sys
path, width_px, height_px, width_mm, height_mm, source, distance = sys.argv[1:]
row = next(csv.DictReader(open(path, encoding="utf-8", newline="")))
columns = ["screen_width_mm", "screen_height_mm", "px_per_mm", "screen_size_source", "viewing_distance_mm",
           "test_length_deg", "final_length_deg", "figure_size_deg"]
print({c: row[c] for c in columns})
if not source:
    assert all(row[c] == "" for c in columns[:4] + columns[5:]), "columns filled for a size no screen has"
    sys.exit(0)
ppm = round(int(width_px) / float(width_mm), 4)
def deg(pixels):
    return f"{math.floor(2 * math.degrees(math.atan(pixels / ppm / (2 * float(distance)))) * 1000 + 0.5) / 1000:.3f}"
want = {"screen_width_mm": f"{float(width_mm):.3f}", "screen_height_mm": f"{float(height_mm):.3f}",
        "px_per_mm": f"{ppm:.4f}", "screen_size_source": source, "viewing_distance_mm": f"{float(distance):.3f}",
        "test_length_deg": deg(int(row["test_length"]) + 1), "final_length_deg": deg(int(row["final_length"]) + 1),
        "figure_size_deg": deg(int(row["figure_size"]))}
got = {c: row[c] for c in columns}
assert got == want, f"{got} != {want}"
PY
}

XVFB_ARGS="-dpi 120 -extension RANDR" start_private_display 1280x1024
read -r width_mm height_mm < <(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x[0-9]* pixels (\([0-9]*\)x\([0-9]*\) millimeters).*/\1 \2/p')
echo "the server reports ${width_mm} x ${height_mm} mm for 1280 x 1024 pixels"
one_trial reported --viewing-distance 573
check reported 1280 1024 "$width_mm" "$height_mm" monitor 573
# Given: the height follows for square pixels, 1024 / (1280 / 400).
one_trial given --viewing-distance 600.5 --screen-width-mm 400
check given 1280 1024 400 320 given 600.5
stop_private_display

XVFB_ARGS="-dpi 10 -extension RANDR" start_private_display 1280x1024
one_trial implausible --viewing-distance 573
grep -q "^baldwin: warning: the screen reports .* a pixel pitch of 2.5.. mm, not one of 0.05 to 2 mm; the record's screen_width_mm, screen_height_mm, px_per_mm and angles stay empty (measure the width of the picture and give it with --screen-width-mm)$" \
  "$work/err.txt" || fail "no line on standard error for a size no screen has"
check implausible 1280 1024 0 0 "" 573

# A record of version 3 stays as it is.
sed -n 1p "$work/reported.csv" | cut -d, -f1-33 >"$work/old.csv"
cp "$work/old.csv" "$work/old-before.csv"
status=0
"$program" --log "$work/old.csv" --viewing-distance 573 2>"$work/err.txt" || status=$?
cat "$work/err.txt"
[ "$status" -eq 2 ] || fail "an older record with --viewing-distance: status $status, expected 2"
grep -q "the file is a record of version 3, without the columns for the screen's size" "$work/err.txt" ||
  fail "no reason given for refusing the older record"
cmp "$work/old.csv" "$work/old-before.csv" || fail "the older record was changed"
echo "PASS"
