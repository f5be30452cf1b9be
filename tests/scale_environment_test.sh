#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Scale factors a desktop session may put into the environment must not scale the
# window: it opens at its designed size, and the test stimulus on screen is the
# renderer's, pixel for pixel.
# Usage: scale_environment_test.sh path/to/baldwin [path/to/baldwin-render]
set -euo pipefail
program=$(realpath "$1")
renderer=$(realpath "${2:-$(dirname "$program")/baldwin-render}")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

start_private_display
failures=0
for setting in QT_SCALE_FACTOR=2 QT_SCREEN_SCALE_FACTORS=2; do
  (cd "$work" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$setting" "$program") &
  APP_PID=$!
  window=$(find_window "$APP_PID")
  size=none differing=none
  if [ -n "$window" ]; then
    size=$(window_size "$window")
    # Once painted; a picture that stays other than the renderer's says how.
    wait_for_stimulus "$window" "$renderer" "$work" test 60 2>/dev/null || true
    differing=$(stimulus_difference "$window" "$renderer" "$work" test 60)
  fi
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  echo "$setting: client $size, $differing pixels of the test stimulus differ from the renderer's"
  if [ "$size" != 1008x699 ] || [ "$differing" != 0 ]; then failures=$((failures + 1)); fi
done
exit $((failures > 0))
