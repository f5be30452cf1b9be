# SPDX-License-Identifier: MIT
# Shared by the scripts that run the real program under Xvfb: a private X display,
# ended when the calling script exits, and waits for what the program shows or writes.
# The scripts wait for a state, never for a time: a loaded machine takes longer.

# For a sanitizer build: what the desktop libraries leak is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/real_window_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Seconds a wait goes on before it gives up. A state that is coming ends the wait at
# once, so only a test that fails anyway waits this long; it is long enough for a
# sanitizer build on a machine busy with other work.
PATIENCE=60

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs COMMAND... until it succeeds; false after $PATIENCE seconds.
wait_until() {
  local deadline=$((SECONDS + PATIENCE))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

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
# a DPI given is set as the desktop sets it (Xft.dpi). XVFB_ARGS, where set, are more
# arguments for the server (word-split).
start_private_display() {
  local number_file n='' screen=${1:-1280x1024} dpi=${2:-} deadline=$((SECONDS + PATIENCE))
  number_file=$(mktemp)
  # -noreset: a server resets when its last client leaves, and a client that connects
  # meanwhile can be turned away (the next program, right after one was killed: "Can't
  # open display"); a reset would also drop the resolution set below. -ardelay: a key does not repeat
  # however long a busy machine keeps xdotool between its press and its release.
  Xvfb -displayfd 3 -screen 0 "${screen}x24" ${XVFB_ARGS:-} -noreset -ardelay 60000 -nolisten tcp \
    3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$XVFB_PID" 2>/dev/null; do
    n=$(head -n 1 "$number_file")
    if [ -n "$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      rm -f "$number_file"
      export DISPLAY=":$n"
      [ -z "$dpi" ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
      return 0
    fi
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
    # Xvfb can lose a SIGTERM that comes just as it goes idle, and then sleeps for ever
    # (seen once in CI): after a while it is killed outright. This bounds a hang only;
    # no test's result depends on it.
    local tries=0
    while kill -0 "$XVFB_PID" 2>/dev/null && [ "$tries" -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    kill -KILL "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

# Starts the program (with any further arguments) on the private display and sets
# APP_PID and APP_WINDOW. The window is mapped, perhaps not yet painted: a test that
# reads pixels waits for them (wait_for_stimulus); keys and clicks sent from now on are
# handled in the order sent.
start_program() {
  local program=$1
  shift
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$program" "$@" &
  APP_PID=$!
  APP_WINDOW=$(find_window "$APP_PID")
  if [ -z "$APP_WINDOW" ]; then
    echo "the program's window did not appear within $PATIENCE s: $(why_no_window)" >&2
    return 1
  fi
}

# The first visible window titled 特殊実験 of process PID, once it is there; nothing when
# it is not there within $PATIENCE seconds. A search that times out must not end the
# script (set -e) before it says why.
find_window() {
  timeout "$PATIENCE" xdotool search --sync --all --onlyvisible --pid "$1" --name '特殊実験' | head -n 1 || true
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

# Waits until process PID has ended; false if it still runs after $PATIENCE seconds.
wait_for_exit() { timeout "$PATIENCE" tail --pid="$1" -f /dev/null; }

# Waits until FILE has at least N lines (a record: its header and N - 1 rows).
wait_for_lines() { wait_until has_lines "$1" "$2"; }
has_lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# Waits until process PID shows at least N visible windows (the main window and a box
# over it) and prints their ids. (A search without --name also lists the root window.)
wait_for_windows() {
  wait_until shows_windows "$1" "$2" || return 1
  windows_of "$1"
}
windows_of() { xdotool search --onlyvisible --pid "$1" --name . 2>/dev/null; }
shows_windows() { [ "$(windows_of "$1" | wc -l)" -ge "$2" ]; }

# Absolute position and size of a window: "X Y W H".
window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF}
    END {print x, y, w, h}'
}

# The client size of a window: "WxH".
window_size() { window_geometry "$1" | awk '{print $3 "x" $4}'; }

# How many pixels of a stimulus shown in a window (at figure size 80, square) differ
# from the renderer's picture of it: the test stimulus is Image1, at 88, 56 in the
# client area, the comparison Image2, at 512, 56.
# Usage: stimulus_difference WINDOW RENDERER WORK_DIR test|comparison LENGTH
stimulus_difference() {
  local window=$1 renderer=$2 work=$3 stimulus=$4 length=$5 left=88 differing
  [ "$stimulus" = test ] || left=512
  local rendered="$work/rendered-$stimulus-$length.png"
  [ -f "$rendered" ] ||
    "$renderer" --stimulus "$stimulus" --length "$length" --size 80 --shape square -o "$rendered" >/dev/null
  import -window "$window" "$work/window.png"
  convert "$work/window.png" -crop "400x400+$left+56" +repage "$work/on_screen.png"
  differing=$(compare -metric AE "$work/on_screen.png" "$rendered" null: 2>&1) || true
  echo "$differing"
}

# Waits until the window shows the stimulus as the renderer draws it (its first paint,
# or the repaint after a key); says how many pixels differ when it does not within
# $PATIENCE seconds. Usage: as stimulus_difference.
wait_for_stimulus() {
  local differing deadline=$((SECONDS + PATIENCE))
  while differing=$(stimulus_difference "$@"); [ "$differing" != 0 ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$differing pixels of the $4 stimulus on screen differ from the renderer's (length $5)" >&2
      return 1
    fi
    # Not oftener: each look starts three ImageMagick programs beside the program.
    sleep 0.5
  done
}
