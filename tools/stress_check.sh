#!/usr/bin/env bash
# Runs the tests most exposed to a slow machine (the network game's load, flow and process tests,
# the platform's process tests) many times side by side while busy loops oversubscribe every core,
# so that a verdict that depends on the machine's speed shows. A developer's check, not part of CI.
# Non-zero when any run fails; each failed run's log stays in <build>/stress.
#
# Usage: tools/stress_check.sh [build-dir]   (default build; its tests must be built)
#   TARMINO_STRESS_LOAD     busy loops per core beside the tests (5)
#   TARMINO_STRESS_COPIES   copies of each test binary run at once (4)
#   TARMINO_STRESS_ROUNDS   rounds, each all copies at once (5)
#   TARMINO_STRESS_MINUTES  no round starts after this many minutes (30)
#   TARMINO_STRESS_TESTS    "binary:gtest-filter ..." to run instead of the default set
#   TARMINO_STRESS_CTEST    a ctest -R regex also run with -j once per round beside the copies
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
load=${TARMINO_STRESS_LOAD:-5}
copies=${TARMINO_STRESS_COPIES:-4}
rounds=${TARMINO_STRESS_ROUNDS:-5}
minutes=${TARMINO_STRESS_MINUTES:-30}
ctest_regex=${TARMINO_STRESS_CTEST:-}
read -r -a tests <<<"${TARMINO_STRESS_TESTS:-net_tests:NetgameLoad.*:NetgameFlow*:*NetgameFlowSlowPeer*:*NetgameMix*:NetgameUnread.*:Hostile.*:NetgamePeerProcess.*:NetgameSession.*:NetSession.*:SocketClose.* platform_tests:TestChild.*:RunningProcesses.*}"

export TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
out="$build/stress"
rm -rf "$out" && mkdir -p "$out"

# The busy loops: plain shells spinning at the tests' own priority, ended by their ids on exit.
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for ((i = 0; i < load * $(nproc); i++)); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "stress: ${#busy[@]} busy loops on $(nproc) cores; ${#tests[@]} binaries x $copies copies x $rounds rounds"

deadline=$((SECONDS + minutes * 60))
runs=0 failures=0
for ((round = 1; round <= rounds; round++)); do
  if ((SECONDS >= deadline)); then
    echo "stress: stopped after $((round - 1)) rounds at the ${minutes}-minute bound"
    break
  fi
  pids=() logs=()
  for e in "${!tests[@]}"; do
    entry=${tests[$e]}
    binary=${entry%%:*} filter=${entry#*:}
    for ((c = 1; c <= copies; c++)); do
      # Named by the entry too, as one binary may stand in several entries.
      log="$out/round$round-$binary-$e-$c.log"
      # A copy that hangs is ended by its own bound, and counts as failed.
      timeout -k 10 900 "$build/$binary" --gtest_filter="$filter" --gtest_brief=1 >"$log" 2>&1 &
      pids+=($!) logs+=("$log")
    done
  done
  if [ -n "$ctest_regex" ]; then
    log="$out/round$round-ctest.log"
    (cd "$build" && timeout -k 10 1800 ctest -R "$ctest_regex" -j "$(nproc)" --output-on-failure) >"$log" 2>&1 &
    pids+=($!) logs+=("$log")
  fi
  round_failures=0
  for i in "${!pids[@]}"; do
    runs=$((runs + 1))
    if wait "${pids[$i]}"; then
      rm -f "${logs[$i]}"
    else
      round_failures=$((round_failures + 1))
      echo "stress: round $round: FAILED, log in ${logs[$i]}" >&2
      grep -E '^\[  FAILED  \]|Failure|Expected|Which is|actual' "${logs[$i]}" | head -n 20 >&2 || true
    fi
  done
  failures=$((failures + round_failures))
  echo "stress: round $round: ${#pids[@]} runs, $round_failures failed, load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "stress: $runs runs, $failures failed"
[ "$failures" = 0 ]
