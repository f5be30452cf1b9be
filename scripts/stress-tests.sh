#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ctest tests again and again on a loaded machine, to find the ones that pass or
# fail by timing. Each round is one ctest run of the chosen tests at -j JOBS, while LOAD
# busy loops keep the cores busy; at the end, a table: each test, how often it ran, how
# often it failed. The output of a round with a failure is kept for reading.
# Usage: scripts/stress-tests.sh [--runs N] [--load K] [--jobs J] [--build DIR] [CTEST_ARGS...]
#   --runs N     rounds (10)             --load K    busy loops beside them (2)
#   --jobs J     ctest -j (2)            --build DIR the build folder (build)
#   CTEST_ARGS   which tests, as ctest takes them: -L real_window, -R 'install_.*', ...
#                (none: the whole suite)
# Exits 1 when any test failed in any round. Not part of scripts/test.sh: it takes long.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=10 load=2 jobs=2 build=build
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) break ;;
  esac
done
for number in "$runs" "$load" "$jobs"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "stress-tests.sh: not a whole number: $number" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress-tests.sh: no tests in $build: build it with -DBUILD_TESTING=ON" >&2; exit 2; }

logs=$(mktemp -d "${TMPDIR:-/tmp}/stress-tests-XXXXXX")
loaders=()
stop_load() {
  local pid
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
for ((i = 0; i < load; i++)); do
  ( while :; do :; done ) &
  loaders+=("$!")
done

# ctest's line for each finished test, e.g. "  3/17 Test  #5: name ....   Passed  1.2 sec"
# or "***Failed", "***Timeout", "***Skipped", "***Exception: ...".
declare -A ran failed skipped
started=$SECONDS
for ((round = 1; round <= runs; round++)); do
  log=$logs/round-$round.log
  status=0
  ctest --test-dir "$build" -j"$jobs" --output-on-failure "$@" >"$log" 2>&1 || status=$?
  round_failures=0
  while read -r name outcome; do
    ran[$name]=$((${ran[$name]:-0} + 1))
    case $outcome in
      Passed) ;;
      Skipped) skipped[$name]=$((${skipped[$name]:-0} + 1)) ;;
      *) failed[$name]=$((${failed[$name]:-0} + 1)); round_failures=$((round_failures + 1)) ;;
    esac
  done < <(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) \.*[ *]*([A-Za-z]+).*$/\1 \2/p' "$log")
  if [ "$round_failures" -eq 0 ] && [ "$status" -ne 0 ]; then
    echo "round $round: ctest failed without a failed test; see $log" >&2
    failed["(ctest itself)"]=$((${failed["(ctest itself)"]:-0} + 1))
  elif [ "$round_failures" -eq 0 ]; then
    rm -f "$log"
  fi
  echo "round $round of $runs: $round_failures failed ($((SECONDS - started)) s)"
done

total_failures=0
{
  printf '%-70s %5s %8s %7s\n' test runs failures skipped
  for name in "${!ran[@]}" "${!failed[@]}"; do echo "$name"; done | sort -u | while read -r name; do
    printf '%-70s %5d %8d %7d\n' "$name" "${ran[$name]:-0}" "${failed[$name]:-0}" "${skipped[$name]:-0}"
  done
}
for name in "${!failed[@]}"; do total_failures=$((total_failures + failed[$name])); done
echo "$runs rounds at -j$jobs beside $load busy loops, $((SECONDS - started)) s: $total_failures failures"
if [ "$total_failures" -gt 0 ]; then
  echo "the output of the rounds with a failure: $logs"
  exit 1
fi
rmdir "$logs" 2>/dev/null || true
