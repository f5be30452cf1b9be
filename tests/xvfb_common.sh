# SPDX-License-Identifier: MIT
# Shared by the scripts that run the real program under Xvfb: a private X display,
# ended when the calling script exits.

# For a sanitizer build: what the desktop libraries leak is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/real_window_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The exit trap of a real-window test: the program if it still runs, the display, and
# the test's folder $work.
end_window_test() {
  if [ -n "${APP_PID:-}" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill -KILL "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  stop_private_display
  rm -rf "${work:-}"
}

# Xvfb picks the display number itself (-displayfd), so scripts run in parallel by ctest
# never share one. Usage: start_private_display [WIDTHxHEIGHT [DPI]]: 1280x1024, and
# a DPI given is set as the desktop sets it (Xft.dpi).
start_private_display() {
  local number_file n i screen=${1:-1280x1024} dpi=${2:-} keep=()
  # The resource must outlast the setting client: no reset of the server when it leaves.
  [ -z "$dpi" ] || keep=(-noreset)
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${screen}x24" "${keep[@]}" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for i in $(seq 1 100); do
    n=$(head -n 1 "$number_file")
    if [ -n "$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      rm -f "$number_file"
      export DISPLAY=":$n"
      [ -z "$dpi" ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
      return 0
    fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  rm -f "$number_file"
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  echo "Xvfb did not start" >&2
  return 1
}

stop_private_display() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

# Starts the program (with any further arguments) on the private display and sets
# APP_PID and APP_WINDOW.
start_program() {
  local program=$1
  shift
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$program" "$@" &
  APP_PID=$!
  # A search that times out must not end the script (set -e) before it says why.
  APP_WINDOW=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$APP_PID" --name '特殊実験' | head -n 1) ||
    true
  if [ -z "$APP_WINDOW" ]; then
    echo "the program's window did not appear within 20 s: $(why_no_window)" >&2
    return 1
  fi
  # The first paint happens after the map; give the event loop a moment.
  sleep 0.5
}

# Why start_program found no window titled 特殊実験: the program has ended (with its
# status), or the titles of the windows it shows, as the window system holds them.
why_no_window() {
  local status=0 id titles=
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID" || status=$?
    APP_PID=
    echo "the program ended with status $status"
    return
  fi
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    titles+=" [$(xprop -id "$id" WM_NAME _NET_WM_NAME | tr '\n' ' ')]"
  done
  if [ -n "$titles" ]; then
    echo "the program runs and shows windows titled otherwise:$titles"
  else
    echo "the program runs but shows no window"
  fi
}

# Absolute position and size of a window: "X Y W H".
window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF}
    END {print x, y, w, h}'
}

# How many pixels of the test stimulus shown in a window (Image1, at 88, 56 in the
# client area, as it opens: L 60, S 80, square) differ from the renderer's picture.
# Usage: test_stimulus_difference WINDOW RENDERER WORK_DIR
test_stimulus_difference() {
  local window=$1 renderer=$2 work=$3 differing
  import -window "$window" "$work/window.png"
  convert "$work/window.png" -crop 400x400+88+56 +repage "$work/on_screen.png"
  "$renderer" --stimulus test --length 60 --size 80 --shape square -o "$work/rendered.png" >/dev/null
  differing=$(compare -metric AE "$work/on_screen.png" "$work/rendered.png" null: 2>&1) || true
  echo "$differing"
}

# The client size of a window: "WxH".
window_size() { window_geometry "$1" | awk '{print $3 "x" $4}'; }
