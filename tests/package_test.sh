#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package end to end, on this machine: build it with CPack, check it with
# lintian, install it with apt-get, run the installed baldwin-render, start the
# installed baldwin the way the menu does (the desktop entry's Exec line) until its
# window appears on a private Xvfb display, then remove the package again. A baldwin
# package installed before is replaced for the test (apt-get may downgrade it) and put
# back afterwards where apt-get can still find its version; otherwise this build's
# package stays installed in its place, and the test says so. Needs root.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)

before=
if dpkg-query -W -f='${Status}' baldwin 2>/dev/null | grep -q 'install ok installed'; then
  before=$(dpkg-query -W -f='${Version}' baldwin)
  echo "package test: baldwin $before is installed already; it is replaced for the test"
fi

deb=$(cd "$build" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
[ -f "$deb" ] || { echo "cpack made no package" >&2; exit 1; }
version=$(dpkg-deb --field "$deb" Version)
echo "package: $deb"
dpkg-deb --field "$deb" Depends

work=$(mktemp -d)
. "$here/xvfb_common.sh"
cleanup() {
  if [ -n "${APP_PID:-}" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  stop_private_display
  if [ -z "$before" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_options[@]}" baldwin >/dev/null
  elif [ "$before" != "$version" ] && ! DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" \
      --allow-downgrades --no-install-recommends "baldwin=$before" >/dev/null 2>&1; then
    echo "package test: baldwin $before, installed before, is in no package source apt-get knows;" \
      "this build's baldwin $version stays installed in its place"
  fi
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

# --reinstall: an earlier build of the same version (a tree with changes) is replaced too.
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" --reinstall --allow-downgrades \
  --no-install-recommends "$deb" >/dev/null
installed=$(dpkg-query -W -f='${Version}' baldwin)
[ "$installed" = "$version" ] || { echo "installed is baldwin $installed, not this build's $version" >&2; exit 1; }
for program in baldwin baldwin-render baldwin-report; do
  [ "$("/usr/bin/$program" --version)" = "$program $version" ] ||
    { echo "/usr/bin/$program --version says '$("/usr/bin/$program" --version)', not $version" >&2; exit 1; }
done
echo "installed: baldwin $installed; every program says that version"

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
