#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs.
#   install-deps.sh        everything: building, running and testing (scripts/test.sh, CI)
#   install-deps.sh --run  only what building and running the programs needs (scripts/run.sh)
# Checks first: when everything is present it needs no root and changes nothing, so
# any user can run the README's commands; only for missing packages does it ask for
# root (through sudo when not root already).
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  libpng-dev nettle-dev libacl1-dev
  qt6-base-dev qt6-base-dev-tools
  # baldwin-report draws its curve with Qt Charts and writes it as SVG with Qt SVG
  # (Debian 12's qt6-charts-dev lacks its dependency on the OpenGL modules' CMake files)
  qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  fonts-horai-umefont qt6-translations-l10n
)
test_packages=(
  libssl-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick
  # the tests read the record's CSV files back with Python's csv module, and run the
  # README's pandas and R snippets on a record
  python3 python3-pandas r-base-core
  # the README's snippet for the confidence interval (Student's t)
  python3-scipy
  # a locale that writes a decimal comma (de_DE.UTF-8), made by the tests with localedef
  locales
  # the installed files' checks and the Debian package
  desktop-file-utils appstream librsvg2-bin groff-base dpkg-dev file lintian
  # the program on a Wayland desktop, through XWayland
  weston xwayland
  # the web plugin: the drawing code as WebAssembly, its build and its browser tests
  clang-19 lld-19 libc++-19-dev-wasm32 libclang-rt-19-dev-wasm32 wasi-libc
  nodejs chromium firefox-esr
  # the web example's save-as-you-go PHP route, tested with PHP's built-in server
  php-cli
)
# Debian's nodejs needs its npm package; a nodejs from elsewhere (NodeSource) brings npm
# itself and conflicts with Debian's.
command -v npm >/dev/null || test_packages+=(npm)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [--run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
