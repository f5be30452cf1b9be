#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package end to end, on this machine: build it with CPack, check it with
# lintian, install it with apt-get, run the installed baldwin-render, start the
# installed baldwin the way the menu does (the desktop entry's Exec line) until its
# window appears on a private Xvfb display, then remove the package again. Needs root.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)

if dpkg-query -W -f='${Status}' baldwin 2>/dev/null | grep -q 'install ok installed'; then
  echo "package test: a baldwin package is installed already; left as it is, test not run" >&2
  exit 1
fi

deb=$(cd "$build" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
[ -f "$deb" ] || { echo "cpack made no package" >&2; exit 1; }
echo "package: $deb"
dpkg-deb --field "$deb" Depends

work=$(mktemp -d)
. "$here/xvfb_common.sh"
cleanup() {
  if [ -n "${APP_PID:-}" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  stop_private_display
  DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_options[@]}" baldwin >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Debian's checker: no error, no warning, and of its notes none on hardening (the build
# is configured with -DBALDWIN_HARDENING=ON). The stack protector it does not check.
report=$(lintian --display-info --fail-on none "$deb" 2>"$work/lintian.stderr") \
  || { cat "$work/lintian.stderr" >&2; echo "lintian did not run" >&2; exit 1; }
echo "lintian: ${report:-nothing to report}"
if grep -qE '^[EW]: |hardening-' <<<"$report"; then
  echo "lintian finds errors, warnings or a binary not hardened" >&2
  exit 1
fi
dpkg-deb --extract "$deb" "$work/package"
for program in "$work"/package/usr/bin/*; do
  readelf --dyn-syms -W "$program" | grep ' __stack_chk_fail' >/dev/null \
    || { echo "${program#"$work/package"}: no stack protector" >&2; exit 1; }
done

DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" --no-install-recommends "$deb" >/dev/null
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' baldwin)"

# The installed renderer writes the same bytes as the one just built.
figure=(--stimulus test --length 60 --size 80 --shape square)
/usr/bin/baldwin-render "${figure[@]}" -o "$work/installed.bmp"
"$build/baldwin-render" "${figure[@]}" -o "$work/built.bmp"
cmp "$work/installed.bmp" "$work/built.bmp"
echo "installed baldwin-render: $(stat -c %s "$work/installed.bmp") bytes, as built"

entry=$(dpkg-query -L baldwin | grep '^/usr/share/applications/.*\.desktop$')
command=$(sed -n 's/^Exec=//p' "$entry")
program=$(command -v "$command")
[ "$program" = /usr/bin/baldwin ] || { echo "Exec=$command finds '$program'" >&2; exit 1; }
start_private_display
cd "$work"
start_program "$program"
echo "installed baldwin: window $APP_WINDOW \"$(xdotool getwindowname "$APP_WINDOW")\" from Exec=$command"
