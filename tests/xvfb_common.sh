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
