#!/usr/bin/env bash
# Installs every package, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all tests in both, installs the Debian package of
# the plain build and starts it (as root), then runs each fuzz target for a short,
# bounded time. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=2
fuzz_seconds=${FUZZ_SECONDS:-20}

echo "== plain build"
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the Debian package: built, installed, started, removed"
if [ "$(id -u)" -eq 0 ]; then
  bash tests/package_test.sh build
else
  echo "skipped: installing a package needs root"
fi

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DBUILD_TESTING=ON -DBALDWIN_BENCH=OFF -DBALDWIN_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzzing, ${fuzz_seconds} s per target"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBALDWIN_FUZZ=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-fuzz -j"$jobs"
for target in build-fuzz/*_fuzz; do
  corpus=$(mktemp -d)
  echo "-- $target"
  "$target" -max_total_time="$fuzz_seconds" -max_len=512 -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
echo "== all tests passed"
