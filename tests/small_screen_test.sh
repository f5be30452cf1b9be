#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a screen too small for the window (too few pixels, or a resolution that enlarges
# the layout) the window keeps its size and one line on standard error says so and
# what to do; on a screen it fits, nothing is said.
# Usage: small_screen_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

failures=0
# screen | dpi | client size (at 144 dpi the layout for a "0" 29 pixels high) | what the
# line says (empty: no line)
while IFS='|' read -r screen dpi client expected; do
  start_private_display "$screen" "$dpi"
  (cd "$work" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$program" 2>"$work/err") &
  APP_PID=$!
  window=$(find_window "$APP_PID")
  size=none
  [ -n "$window" ] && size=$(window_size "$window")
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  stop_private_display
  # Qt's own notes about the session do not count.
  said=$(grep '^baldwin: ' "$work/err" || true)
  echo "$screen at $dpi dpi: client $size; ${said:-nothing said}"
  if [ "$size" != "$client" ]; then
    echo "FAIL: client $size, expected $client" >&2
    failures=$((failures + 1))
  fi
  if [ -z "$expected" ]; then
    [ -z "$said" ] || { echo "FAIL: expected nothing on standard error" >&2; failures=$((failures + 1)); }
  elif [ "$(wc -l <<<"$said")" -ne 1 ] || ! grep -qF -- "$expected" <<<"$said"; then
    echo "FAIL: expected one line that says '$expected'" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
1280x1024|96|1008x699|
800x600|96|1008x699|the screen is smaller than the window
1280x1024|144|1539x1067|set the X resolution to 96 dpi
CASES
exit $((failures > 0))
