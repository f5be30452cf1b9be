#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program on a Wayland desktop: a headless Weston compositor with XWayland, the
# program started as a session would start it (WAYLAND_DISPLAY and DISPLAY both set).
# Its window must appear through XWayland at the designed size, and the test stimulus
# on screen must be the renderer's, pixel for pixel.
# Usage: xwayland_test.sh path/to/baldwin [path/to/baldwin-render]
set -euo pipefail
program=$(realpath "$1")
renderer=$(realpath "${2:-$(dirname "$program")/baldwin-render}")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
cleanup() {
  for pid in ${APP_PID:-} ${WESTON_PID:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/weston.log" ] && tail -n 20 "$work/weston.log" >&2; exit 1; }

export XDG_RUNTIME_DIR=$work
unset DISPLAY QT_QPA_PLATFORM
# The log is there before weston starts: the background shell opens it only later.
: >"$work/weston.log"
weston --backend=headless-backend.so --xwayland --socket=wayland-baldwin-test \
  --width=1280 --height=1024 --idle-time=0 >>"$work/weston.log" 2>&1 &
WESTON_PID=$!
xwayland_listens() {
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log")
  [ -n "$display" ] || ! kill -0 "$WESTON_PID" 2>/dev/null
}
wait_until xwayland_listens || fail "weston started no XWayland within $PATIENCE s"
[ -n "$display" ] || fail "weston ended"
export WAYLAND_DISPLAY=wayland-baldwin-test DISPLAY=$display
echo "weston headless, XWayland on $DISPLAY"

(cd "$work" && exec "$program") &
APP_PID=$!
window=$(find_window "$APP_PID")
[ -n "$window" ] || fail "the program's window did not appear"
size=$(window_size "$window")
echo "window $window, client $size"
[ "$size" = 1008x699 ] || fail "client area $size, expected 1008x699"

wait_for_stimulus "$window" "$renderer" "$work" test 60 || fail "the test stimulus on screen is not the renderer's"
echo "test stimulus on screen: the renderer's, pixel for pixel"
