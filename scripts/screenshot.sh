#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A PNG of the whole program window as it opens, on a private Xvfb display.
# Usage: scripts/screenshot.sh [path/to/baldwin] [out.png]  (out.png: docs/window.png, the
# README's picture, unless given)
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
program=$(realpath "${1:-$root/build/baldwin}")
out=${2:-$root/docs/window.png}
mkdir -p "$(dirname "$out")"
. "$root/tests/xvfb_common.sh"
cleanup() {
  if [ -n "${APP_PID:-}" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  stop_private_display
}
trap cleanup EXIT
start_private_display
start_program "$program"
xdotool windowfocus --sync "$APP_WINDOW"
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
wait_for_stimulus "$APP_WINDOW" "$(dirname "$program")/baldwin-render" "$work" test 60
import -window "$APP_WINDOW" "$out"
echo "$out"
