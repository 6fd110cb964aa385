#!/usr/bin/env bash
# Runs the whole test suite of a build folder and the ThreadSanitizer shards side by side,
# round after round, while busy loops oversubscribe every core, so that any verdict that depends on the
# machine's speed shows. A developer's check, not part of CI. Non-zero when any run fails;
# each failed run's log stays in <build>/stress.
#
# Usage: tools/stress_check.sh [build-dir]   (default build; its tests must be built)
#   TARMINO_STRESS_LOAD     busy loops per core beside the tests (5)
#   TARMINO_STRESS_ROUNDS   rounds of each part (3)
#   TARMINO_STRESS_PARTS    which parts run: "suite tsan" (both); the ThreadSanitizer part builds
#                           build-tsan first when needed (tools/tsan_check.sh)
#   TARMINO_STRESS_MINUTES  no round starts after this many minutes (240)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
load=${TARMINO_STRESS_LOAD:-5}
rounds=${TARMINO_STRESS_ROUNDS:-3}
parts=${TARMINO_STRESS_PARTS:-suite tsan}
minutes=${TARMINO_STRESS_MINUTES:-240}
jobs=$(nproc)

# As tools/test.sh runs the suites.
export TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
out="$build/stress"
rm -rf "$out" && mkdir -p "$out"

# The ThreadSanitizer folder is built before the busy loops start, so that they load the
# tests only.
if [[ " $parts " == *" tsan "* ]]; then
  "$root/tools/tsan_check.sh" --build-only >"$out/tsan-build.log" 2>&1 || {
    cat "$out/tsan-build.log" >&2
    exit 1
  }
fi

# The busy loops: plain shells spinning at the tests' own priority, ended by their ids on exit.
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for ((i = 0; i < load * jobs; i++)); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "stress: ${#busy[@]} busy loops on $jobs cores; $rounds rounds of: $parts"

# One part's run, bounded against a hang; prints "<passed> <failed>" tests, non-zero on failure.
run_suite() { # log
  (cd "$build" && timeout -k 10 7200 xvfb-run -a -s "-noreset -screen 0 1024x768x24" \
    ctest --output-on-failure -j "$jobs" --timeout 1200) >"$1" 2>&1
}
run_tsan() { # log
  timeout -k 10 7200 "$root/tools/tsan_check.sh" >"$1" 2>&1
}
# The tests a part's log counts: CTest's summary line, or the shards' own brief GoogleTest lines.
counts() { # part log
  if [ "$1" = suite ]; then
    sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\2 \1/p' "$2" |
      awk '{ print $1 - $2, $2 }'
  else
    "$root/tools/brief_counts.sh" "$root/build-tsan"/shard-*.log 2>/dev/null || echo "0 0"
  fi
}

deadline=$((SECONDS + minutes * 60))
runs=0 failures=0 tests_passed=0 tests_failed=0
for ((round = 1; round <= rounds; round++)); do
  if ((SECONDS >= deadline)); then
    echo "stress: stopped at the ${minutes}-minute bound"
    break
  fi
  # The parts of a round run side by side, each loading the machine for the other.
  declare -A part_pid=()
  for part in $parts; do
    "run_$part" "$out/round$round-$part.log" &
    part_pid[$part]=$!
  done
  for part in $parts; do
    log="$out/round$round-$part.log"
    status=0
    wait "${part_pid[$part]}" || status=$?
    read -r passed failed <<<"$(counts "$part" "$log")"
    runs=$((runs + 1)) tests_passed=$((tests_passed + ${passed:-0})) tests_failed=$((tests_failed + ${failed:-0}))
    if [ "$status" = 0 ]; then
      rm -f "$log"
      echo "stress: round $round, $part: ${passed:-?} tests passed, load $(cut -d' ' -f1 /proc/loadavg)"
    else
      failures=$((failures + 1))
      echo "stress: round $round, $part: FAILED (status $status), ${failed:-?} of $((${passed:-0} + ${failed:-0})) tests; log in $log" >&2
      grep -E '^\[  FAILED  \]|\(Failed\)|\(Timeout\)|Failure$|^check: ' "$log" | head -n 20 >&2 || true
    fi
  done
done
echo "stress: $runs runs, $failures failed; $tests_passed tests passed, $tests_failed failed"
[ "$failures" = 0 ]
