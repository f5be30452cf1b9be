#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started where no window can be shown, the program says so in one line and exits
# with status 1: no Qt abort, no core dump, nothing on standard output, and with --log
# no record file made.
# Usage: no_display_test.sh path/to/baldwin
set -uo pipefail
program=$1
unused_display=
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then unused_display=":$n"; break; fi
done
work=$(mktemp -d)
out=$work/out err=$work/err record=$work/record.csv
trap 'rm -rf "$work"' EXIT
failures=0
# environment | what the line must name
while IFS='|' read -r environment expected; do
  for arguments in "" "--log $record"; do
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment timeout 20 "$program" $arguments \
      >"$out" 2>"$err"
    status=$?
    lines=$(wc -l <"$err")
    if [ "$status" -ne 1 ] || [ -s "$out" ] || [ "$lines" -ne 1 ] || [ -e "$record" ] \
       || ! grep -qF "$expected" "$err" || ! grep -qF 'xvfb-run baldwin' "$err"; then
      echo "FAIL [$environment] [$arguments]: status $status, $lines line(s) on stderr$(
        [ -e "$record" ] && echo ", the record file made"):" >&2
      cat "$err" "$out" >&2
      rm -f "$record"
      failures=$((failures + 1))
    else
      echo "ok [$environment] [$arguments]: $(cat "$err")"
    fi
  done
done <<CASES
|DISPLAY is not set
DISPLAY=|DISPLAY is not set
WAYLAND_DISPLAY=wayland-0|DISPLAY is not set
QT_QPA_PLATFORM=xcb|DISPLAY is not set
DISPLAY=$unused_display|cannot open the display $unused_display
CASES
exit $((failures > 0))
