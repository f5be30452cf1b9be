#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed files, staged in a DESTDIR folder as a package would hold them.
# Usage: install_test.sh CHECK BUILD_DIR SOURCE_DIR APP_ID
#   stage      install the build into BUILD_DIR/install-stage with prefix /usr
#   files      the staged file list is exactly tests/data/installed_files.txt
#   desktop    desktop-file-validate without a word; Exec is the installed program's path,
#              Icon an installed icon
#   home       an install as a user into a home folder (a path with a blank): the entry's Exec
#              is the program's absolute path, quoted; the install manifest removes it all
#   metainfo   appstreamcli validate, offline; it names the desktop entry
#   release    the programs' version is the release, or the release and the commit
#              (1.0.0+git20261215.073000.c4308e1[.dirty]); the changelog's and the
#              metainfo's newest release are that release
#   man        each man page renders without a warning and names every option of --help
#   icons      every icon is the window's 32 x 32 picture, enlarged pixel for pixel
set -euo pipefail
check=$1 build=$(realpath "$2") source=$(realpath "$3") id=$4
stage=$build/install-stage
usr=$stage/usr
fail() { echo "FAIL: $*" >&2; exit 1; }
# Every `cmake --install` of the build rewrites its one install_manifest.txt: an install
# holds this lock until it has what it needs of that file, so that another run on the
# same build (a second ctest, a stress run) cannot swap it underneath.
install_lock=$build/install_manifest.lock

case $check in
stage)
  rm -rf "$stage"
  DESTDIR=$stage flock "$install_lock" cmake --install "$build" --prefix /usr >/dev/null
  ;;
files)
  expected=$(sed "s/@APP_ID@/$id/" "$source/tests/data/installed_files.txt" | sort)
  actual=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./|/|' | sort)
  diff <(echo "$expected") <(echo "$actual") || fail "installed files differ (< expected, > installed)"
  for program in baldwin baldwin-render baldwin-report; do
    [ -x "$usr/bin/$program" ] || fail "$program is not executable"
  done
  ;;
desktop)
  entry=$usr/share/applications/$id.desktop
  # Its hints too: one says that the entry would be listed under two menus.
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $said"
  [ -z "$said" ] || fail "desktop-file-validate: $said"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ "$exec_program" = /usr/bin/baldwin ] && [ -x "$stage$exec_program" ] ||
    fail "Exec=$exec_program is not the installed program's path"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  ls "$usr"/share/icons/hicolor/*/apps/"$icon".png >/dev/null 2>&1 || fail "no icon named $icon"
  grep -q '^Name\[ja\]=' "$entry" && grep -q '^Comment\[ja\]=' "$entry" || fail "no Japanese name or comment"
  ;;
home)
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  prefix="$home/Lab User/.local"
  flock "$install_lock" sh -c 'cmake --install "$1" --prefix "$2" >/dev/null && cp "$1/install_manifest.txt" "$3"' \
    sh "$build" "$prefix" "$home/install_manifest.txt"
  entry=$prefix/share/applications/$id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  exec_line=$(grep '^Exec=' "$entry")
  [ "$exec_line" = "Exec=\"$prefix/bin/baldwin\"" ] || fail "$exec_line is not the installed program, quoted"
  "$prefix/bin/baldwin" --version >/dev/null || fail "the installed program does not run"
  # The README's way to remove it.
  xargs -d '\n' rm -f <"$home/install_manifest.txt"
  left=$(find "$prefix" -type f -o -type l)
  [ -z "$left" ] || fail "left after removing by install_manifest.txt: $left"
  ;;
metainfo)
  metainfo=$usr/share/metainfo/$id.metainfo.xml
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not name $id.desktop"
  grep -qE '<image>https://[^<]+\.png</image>' "$metainfo" || fail "no screenshot address"
  ;;
release)
  version=$("$usr/bin/baldwin" --version | sed -n '1s/^baldwin //p')
  [ "$("$usr/bin/baldwin-render" --version)" = "baldwin-render $version" ] ||
    fail "baldwin-render is not version $version"
  [ "$("$usr/bin/baldwin-report" --version)" = "baldwin-report $version" ] ||
    fail "baldwin-report is not version $version"
  release=${version%%+*}
  [[ $release =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the version $version does not start with a release"
  [[ $version = "$release" || $version =~ ^$release\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7}(\.dirty)?$ ]] ||
    fail "the version $version is neither the release nor the release and a commit"
  changelog=$(zcat "$usr/share/doc/baldwin/changelog.gz" | sed -n '1s/^baldwin (\([^)]*\)).*/\1/p')
  [ "$changelog" = "$release" ] || fail "the changelog's newest entry is '$changelog', not $release"
  metainfo=$(grep -m1 -o '<release version="[^"]*"' "$usr/share/metainfo/$id.metainfo.xml" | cut -d'"' -f2)
  [ "$metainfo" = "$release" ] || fail "the metainfo's newest release is '$metainfo', not $release"
  ;;
man)
  for page in "$usr"/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
  # Programs that have --help: every long option it lists is in the man page
  # (where roff writes each - as \-).
  for program in baldwin baldwin-render baldwin-report; do
    page=$usr/share/man/man1/$program.1.gz
    for option in $("$usr/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      zgrep -qF -- "${option//-/\\-}" "$page" || fail "$program.1 does not describe $option"
    done
  done
  ;;
icons)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for png in "$usr"/share/icons/hicolor/*/apps/"$id".png; do
    size=$(identify -format '%w' "$png")
    convert "$source/resources/baldwin_icon.xpm" -scale "${size}x${size}" "$work/expected.png"
    differing=$(compare -metric AE "$work/expected.png" "$png" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "$png: $differing pixels differ from the window's icon"
    rsvg-convert -w "$size" -h "$size" "$usr/share/icons/hicolor/scalable/apps/$id.svg" -o "$work/svg.png"
    differing=$(compare -metric AE -alpha off "$work/expected.png" "$work/svg.png" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "the SVG at $size px: $differing pixels differ from the window's icon"
  done
  ;;
*) fail "unknown check $check" ;;
esac
echo "ok: $check"
