# Shared by the scripts that run the real program under Xvfb: a private X display on
# the first free number from 97 on, ended when the calling script exits.
start_private_display() {
  local n
  for n in $(seq 97 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":${n}"
      local i
      for i in $(seq 1 100); do
        if xdpyinfo >/dev/null 2>&1; then return 0; fi
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1
      done
      kill "$XVFB_PID" 2>/dev/null || true
      wait "$XVFB_PID" 2>/dev/null || true
    fi
  done
  echo "no free X display for Xvfb" >&2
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
  APP_WINDOW=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$APP_PID" --name '特殊実験' | head -n 1)
  if [ -z "$APP_WINDOW" ]; then
    echo "the program's window did not appear" >&2
    return 1
  fi
  # The first paint happens after the map; give the event loop a moment.
  sleep 0.5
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
window_size() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h}'
}
