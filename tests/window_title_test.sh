#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's title as window managers and tools read it (WM_NAME, and _NET_WM_NAME),
# in whatever locale the program runs: ctest runs this under the C locale, as a login
# without LANG has it.
# Usage: window_title_test.sh path/to/baldwin
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_common.sh"

work=$(mktemp -d)
trap end_window_test EXIT

echo "locale of the test: LC_ALL=${LC_ALL:-} LANG=${LANG:-}"
start_private_display
# Found by its title through WM_NAME (xdotool's --name), in this locale.
start_program "$program"
title='特殊実験　Baldwin錯視の測定（調整法）'
for property in WM_NAME _NET_WM_NAME; do
  # Decoded for a UTF-8 reader: bytes labelled with the wrong encoding show as others.
  line=$(LC_ALL=C.UTF-8 xprop -id "$APP_WINDOW" "$property")
  echo "$line"
  [ "${line#*= }" = "\"$title\"" ] || fail "$property is not the title"
done
echo "PASS: WM_NAME and _NET_WM_NAME carry the title"
