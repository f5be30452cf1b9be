#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started where no window can be shown, the program says so in one line and exits
# with status 1: no Qt abort, no core dump, nothing on standard output, and with --log
# no record file made. When Qt fails for another reason (its platform plugin is missing
# or cannot load), that reason is given instead, never a display that is not the problem.
# Usage: no_display_test.sh path/to/baldwin
set -uo pipefail
program=$1
# A display that no server can take while the test runs: its lock file is made here, as
# an X server makes its own, and X servers (Xvfb -displayfd, XWayland) pass over a number
# locked by a live process.
unused_display='' lock=''
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
    unused_display=":$n" lock="/tmp/.X$n-lock"
    break
  fi
done
[ -n "$unused_display" ] || { echo "FAIL: no display number from :140 to :199 is free" >&2; exit 1; }
work=$(mktemp -d)
out=$work/out err=$work/err record=$work/record.csv broken=$work/broken
trap 'rm -rf "$work" "$lock"' EXIT
# A library the X11 plugin needs, unloadable: the plugin is found but cannot load.
mkdir "$broken"
: >"$broken/libQt6XcbQpa.so.6"
failures=0
# environment | what the last line must name | display: that one line, pointing to
# xvfb-run; qt: Qt's own messages first, and no word of a display or xvfb-run
while IFS='|' read -r environment expected kind; do
  for arguments in "" "--log $record"; do
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment timeout 60 "$program" $arguments \
      >"$out" 2>"$err"
    status=$?
    lines=$(wc -l <"$err")
    last=$(tail -n 1 "$err")
    ok=1
    if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -e "$record" ] || [[ $last != *"$expected"* ]]; then ok=0; fi
    if [ "$kind" = display ]; then
      if [ "$lines" -ne 1 ] || [[ $last != *'xvfb-run baldwin'* ]]; then ok=0; fi
    elif [ "$lines" -lt 2 ] || grep -qE 'the display|DISPLAY|xvfb-run' "$err"; then
      ok=0
    fi
    if [ "$ok" -eq 0 ]; then
      echo "FAIL [$environment] [$arguments]: status $status, $lines line(s) on stderr$(
        [ -e "$record" ] && echo ", the record file made"):" >&2
      cat "$err" "$out" >&2
      rm -f "$record"
      failures=$((failures + 1))
    else
      echo "ok [$environment] [$arguments]: $last"
    fi
  done
done <<CASES
|DISPLAY is not set|display
DISPLAY=|DISPLAY is not set|display
WAYLAND_DISPLAY=wayland-0|DISPLAY is not set|display
QT_QPA_PLATFORM=xcb|DISPLAY is not set|display
DISPLAY=$unused_display|cannot open the display $unused_display|display
DISPLAY=$unused_display LD_LIBRARY_PATH=$broken|could not be started: Could not load the Qt platform plugin "xcb"|qt
DISPLAY=$unused_display QT_QPA_PLATFORM=nowhere|could not be started: Could not find the Qt platform plugin "nowhere"|qt
CASES
exit $((failures > 0))
