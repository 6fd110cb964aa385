#!/usr/bin/env bash
# Builds everything in Release and runs all tests, then builds again under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the tests once more, then the extra checks. Installs
# what is missing first. A build that warns fails. Each folder builds while the tests before
# it run, at a lower priority, on the cores the tests leave idle. Non-zero on any failure;
# the time of each phase (wall and CPU) is printed at the end.
#
# Usage: tools/test.sh   (no arguments)
#   TARMINO_JOBS   how many builds and tests run at once (every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# A mistyped argument is refused before anything is installed or built.
if (($#)); then
  echo "usage: tools/test.sh   (no arguments; TARMINO_JOBS=N sets the width, every core by default)" >&2
  exit 2
fi
. tools/jobs.sh
jobs=$(tarmino_jobs) || exit 2
export TARMINO_JOBS=$jobs
. tools/deps.sh

phase_times=$(mktemp)
logs=$(mktemp -d)
trap 'rm -rf "$phase_times" "$logs"' EXIT

# timed name command...: runs the command in a subshell and notes its wall seconds and the CPU
# seconds of all it ran, so that a slow run shows where its time went.
timed() {
  local name=$1 start=$SECONDS cpu rc=0
  shift
  cpu=$(mktemp)
  (
    set +e
    "$@"
    rc=$?
    times >"$cpu"
    exit $rc
  ) || rc=$?
  awk -v name="$name" -v wall=$((SECONDS - start)) -v rc=$rc 'NR == 2 {
        for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); cpu += t[1] * 60 + t[2] }
        printf "%-20s %5d s wall %6d s CPU%s\n", name, wall, cpu, rc ? "  (failed)" : "" }' "$cpu" >>"$phase_times"
  rm -f "$cpu"
  return $rc
}

# in_background log name command...: a timed phase at a lower priority, its output kept in a
# log shown by `finish` with its status.
in_background() {
  local log=$1
  shift
  (
    renice -n 10 -p $BASHPID >/dev/null
    timed "$@"
  ) >"$log" 2>&1 &
}
finish() { # pid log
  local rc=0
  wait "$1" || rc=$?
  cat "$2"
  return $rc
}

timed "installs" tarmino_install_deps

# Headless runs: no dialog may block, sound goes nowhere.
export TARMINO_NO_DIALOGS=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A warning fails the build: every build type a user or CI makes stays warning-free.
build_suite() { # name build-dir cmake-args...
  local name=$1 dir=$2 log
  shift 2
  log="$logs/build-$(basename "$dir").log"
  echo "== $name: configure and build"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs" >"$log" 2>&1 || {
    cat "$log"
    return 1
  }
  if grep -q 'warning:' "$log"; then
    grep -B2 -A6 'warning:' "$log"
    echo "== $name: the build warns" >&2
    return 1
  fi
}

# Each run keeps a record of its own in Testing/run (see tools/tracer_crash_retry.py):
# a mark of its start, CTest's log and each test's output, made afresh, so that
# no earlier run's record can stand in for it.
run_tests() { # build-dir ctest-args...
  local dir=$1; shift
  local record
  record=$(cd "$dir" && pwd)/Testing/run
  rm -rf "$record" && mkdir -p "$record" && touch "$record/started"
  (cd "$dir" && xvfb-run -a -s "-noreset -screen 0 1024x768x24" \
      ctest --output-on-failure -j "$jobs" --timeout 1200 \
        --output-log "$record/ctest.log" --output-junit "$record/junit.xml" "$@")
}

# The leak checker's stop-the-world now and then crashes on the dynamic TLS of
# the dlopen'ed GL driver, a fault of the sanitizer runtime. Nothing is retried
# but a failed test of a folder that draws with GL whose own output shows that
# crash and no failure beside it, and only when every failure of the run is such
# a crash (tools/tracer_crash_retry.py holds the rule); those run once more, and
# both runs stay in the log.
gl_labels='^(gfx2d|scene3d|input|frame|game|examples)$'
rerun_tracer_crashes() { # build-dir
  local dir=$1 names
  names=$(cd "$dir" && ctest -N -L "$gl_labels" | sed -n 's/^ *Test *#[0-9]*: //p' |
    python3 "$root/tools/tracer_crash_retry.py" Testing/run) || return 1
  echo "== sanitizers: the leak checker crashed in $(echo "$names" | wc -l) GL test(s); running them once more"
  run_tests "$dir" -R "^($(echo "$names" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|'))\$"
}

# CTest starts the tests it knows to be long first, from the times of a build folder's
# last run; without them it goes in the order of registration, and a long test that
# happens to come late keeps the run going alone at its end. A folder that has never run
# takes tools/long_tests.txt, the sanitizer run's times, where the order matters most.
seed_test_costs() { # from-cost-file to-build-dir
  local to="$2/Testing/Temporary"
  if [ -f "$1" ] && [ ! -f "$to/CTestCostData.txt" ]; then
    mkdir -p "$to" && grep -v '^#' "$1" >"$to/CTestCostData.txt"
  fi
}

sanitizer_tests() { run_tests build-asan || rerun_tracer_crashes build-asan; }

status=0
release=0 sanitizers=0 extra_built=0
timed "release build" build_suite "release" build -DCMAKE_BUILD_TYPE=Release && release=1 || status=1
in_background "$logs/asan.log" "sanitizer build" \
  build_suite "sanitizers" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARMINO_SANITIZE=ON -DTARMINO_BUILD_BENCH=OFF
asan_build=$!
if [ $release = 1 ]; then
  echo "== release: tests"
  seed_test_costs tools/long_tests.txt build
  timed "release tests" run_tests build || status=1
fi
finish $asan_build "$logs/asan.log" && sanitizers=1 || status=1

# The install check installs the runtime the release build made rather than build it again.
[ $release = 1 ] && export TARMINO_INSTALL_FROM="$root/build"
in_background "$logs/extra.log" "extra checks build" tools/extra_checks.sh --build-only
extra_build=$!
if [ $sanitizers = 1 ]; then
  echo "== sanitizers: tests"
  seed_test_costs tools/long_tests.txt build-asan
  timed "sanitizer tests" sanitizer_tests || status=1
fi
finish $extra_build "$logs/extra.log" && extra_built=1 || status=1
if [ $extra_built = 1 ]; then
  echo "== extra checks"
  timed "extra checks" tools/extra_checks.sh || status=1
fi
echo "== phase times (wall, CPU of all each ran; each build beside the tests before it)"
cat "$phase_times"
[ $status = 0 ] && echo "all suites passed" || echo "some suite failed"
exit $status
