#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes de_DE.UTF-8, a locale that writes numbers with a decimal comma, usable by the
# tests: prints nothing when the system has it, otherwise makes it from Debian's
# definitions (package locales) in FOLDER and prints FOLDER, for LOCPATH.
# Usage: decimal_comma_locale.sh FOLDER
set -euo pipefail
if locale -a | grep -qix 'de_DE\.utf-\?8'; then exit 0; fi
mkdir -p "$1"
localedef -i de_DE -f UTF-8 "$1/de_DE.UTF-8" >/dev/null ||
  { echo "localedef could not make de_DE.UTF-8 (Debian's package locales has its definition)" >&2; exit 1; }
echo "$1"
