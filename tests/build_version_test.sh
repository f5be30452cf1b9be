#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build's version (cmake/build_version.cmake) from each kind of source, in a git
# repository of its own with commits at fixed times: a clean checkout, one with a
# tracked file changed, one with only an untracked file, an archive made by git archive
# (also unpacked inside another work tree), and sources with neither. Later commits
# must sort later in Debian's order, and after the release alone.
# Usage: build_version_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version_of() {  # the version of the sources in folder $1, release 1.2.3
  cat >"$work/print.cmake" <<EOF
include("$source_dir/cmake/build_version.cmake")
baldwin_build_version(version 1.2.3 "$1")
message("\${version}")
EOF
  cmake -P "$work/print.cmake" 2>&1
}

repo=$work/repo
mkdir -p "$repo/cmake"
cp "$source_dir/cmake/build_version.cmake" "$source_dir/cmake/git_archive_commit.txt" "$repo/cmake/"
cp "$source_dir/.gitattributes" "$repo/"
echo one >"$repo/file.txt"
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
git -C "$repo" init -q
git -C "$repo" add -A
GIT_COMMITTER_DATE="2026-12-15T07:30:00Z" git -C "$repo" commit -qm first
first=$(git -C "$repo" rev-parse --short=7 HEAD)
echo two >"$repo/file.txt"
GIT_COMMITTER_DATE="2026-12-15T23:59:59+09:00" git -C "$repo" commit -qam second
second=$(git -C "$repo" rev-parse --short=7 HEAD)
# The second commit's time in UTC: 14:59:59 of the same day.
want="1.2.3+git20261215.145959.$second"

mkdir "$work/archive" "$repo/unpacked" "$work/plain"
git -C "$repo" archive HEAD | tar -x -C "$work/archive"
git -C "$repo" archive HEAD | tar -x -C "$repo/unpacked"
cp -r "$repo/cmake" "$work/plain/"

check() {  # what, folder, expected version
  local got
  got=$(version_of "$2")
  [ "$got" = "$3" ] || fail "$1: '$got', expected '$3'"
  echo "ok: $1: $got"
}
check "a clean checkout" "$repo" "$want"
git -C "$repo" checkout -q HEAD~1
check "the commit before" "$repo" "1.2.3+git20261215.073000.$first"
git -C "$repo" checkout -q -
check "an archive" "$work/archive" "$want"
check "an archive inside another work tree" "$repo/unpacked" "$want"
check "no git, no archive" "$work/plain" "1.2.3"
touch "$repo/untracked.txt"
check "an untracked file" "$repo" "$want"
echo three >"$repo/file.txt"
check "a tracked file changed" "$repo" "$want.dirty"

earlier=1.2.3+git20261215.073000.$first
order=(1.2.3 "$earlier" "$want" "$want.dirty" 1.2.4)
for i in 1 2 3 4; do
  dpkg --compare-versions "${order[i - 1]}" lt "${order[i]}" || fail "Debian puts ${order[i]} before ${order[i - 1]}"
done
echo "ok: Debian orders them by release, then by commit time"
