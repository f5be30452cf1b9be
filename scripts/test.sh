#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every package, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all tests in both (the real-window ones in the plain
# build only), builds the web plugin with its WebAssembly module and tests it in
# headless chromium and firefox-esr, installs the Debian package of the plain build and
# starts it (as root), then runs the fuzz targets for a short, bounded time, side by
# side. Exits non-zero on the first failure; at its end it says how many tests ran in
# each part and names each one skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# What each part ran and skipped, read at the end.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

jobs=2
# Each part's heading says when it started, so that a slow part shows in CI's log.
part() { echo "== $* (at ${SECONDS} s)"; }
# The real-window tests spend most of their time waiting for the display: one test more
# than there are cores keeps both busy.
test_jobs=3
fuzz_seconds=${FUZZ_SECONDS:-20}

part "plain build"
# No debug information in the plain build: less compile time, and the sanitizer
# build below keeps it for its reports. Hardened as Debian builds, for the package
# made of this build; the tests thus run the very programs it ships.
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DBALDWIN_HARDENING=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$test_jobs" --output-junit "$results/plain.xml"

part "web plugin: WebAssembly build and browser tests"
# The browsers are Debian's chromium and firefox-esr; the npm packages must not download one.
( cd web
  export PUPPETEER_SKIP_DOWNLOAD=1
  npm ci --no-audit --no-fund
  npm run build
  # Not on a terminal, node --test writes TAP, which ends with the counts.
  npm test | tee "$results/web.tap" )

# The package step mostly waits for dpkg, so it runs beside the sanitizer build.
package_log=$(mktemp)
package_skipped=()
if [ "$(id -u)" -eq 0 ]; then
  bash tests/package_test.sh build >"$package_log" 2>&1 &
  package_pid=$!
else
  echo "skipped: installing a package needs root" >"$package_log"
  package_pid=
  package_skipped=(--skipped "Debian package test" "installing a package needs root")
fi

part "sanitizer build"
# clang: half the compile time of g++ with the sanitizers, and a second compiler's warnings.
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=ON -DBALDWIN_BENCH=OFF \
  -DBALDWIN_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan -j"$jobs"

part "the Debian package: built, installed, started, removed"
package_status=0
if [ -n "$package_pid" ]; then wait "$package_pid" || package_status=$?; fi
cat "$package_log"
rm -f "$package_log"
[ "$package_status" -eq 0 ]

# The fuzz targets are few and small: they build while the sanitized tests run.
fuzz_build_log=$(mktemp)
{ cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBALDWIN_FUZZ=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON && cmake --build build-fuzz -j1; } >"$fuzz_build_log" 2>&1 &
fuzz_build_pid=$!

part "sanitizer tests"
# Without the real-window tests (ctest label real_window): they ran in the plain build,
# and here took more than half of the tests' time. Given up with them: the
# sanitizers' look at what only they reach (the end when the X server goes away, the
# screen's size read from X, real signals to a real process).
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$test_jobs" -LE real_window --output-junit "$results/sanitizer.xml"

part "fuzzing, ${fuzz_seconds} s per target, the targets side by side"
fuzz_build_status=0
wait "$fuzz_build_pid" || fuzz_build_status=$?
tail -n 5 "$fuzz_build_log"
rm -f "$fuzz_build_log"
[ "$fuzz_build_status" -eq 0 ]
fuzz_logs=$(mktemp -d)
pids=()
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir "$fuzz_logs/$name.corpus"
  # Inputs that once broke a target start every run; new finds go to the scratch corpus.
  seeds=()
  if [ -d "tests/fuzz/seeds/$name" ]; then seeds=("tests/fuzz/seeds/$name"); fi
  "$target" -max_total_time="$fuzz_seconds" -max_len=512 -print_final_stats=1 \
      "$fuzz_logs/$name.corpus" "${seeds[@]}" >"$fuzz_logs/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  name=${entry#*:}
  if wait "${entry%%:*}"; then status=ok; else status=FAILED; failed=1; fi
  echo "-- $name: $status"
  if [ "$status" = ok ]; then tail -n 3 "$fuzz_logs/$name.log"; else tail -n 40 "$fuzz_logs/$name.log"; fi
done
rm -rf "$fuzz_logs"
[ "$failed" -eq 0 ]
python3 scripts/test-summary.py --junit "plain build" "$results/plain.xml" \
  --junit "sanitizer build" "$results/sanitizer.xml" --tap "browser" "$results/web.tap" "${package_skipped[@]}"
echo "== all tests passed in ${SECONDS} s"
