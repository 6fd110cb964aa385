#!/usr/bin/env bash
# Builds everything and runs all tests, then builds again under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the tests once more. Installs what is
# missing first. Non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. tools/deps.sh
tarmino_install_deps

jobs=$(nproc)
# Headless runs: no dialog may block, sound goes nowhere.
export TARMINO_NO_DIALOGS=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build_suite() { # name build-dir cmake-args...
  local name=$1 dir=$2; shift 2
  echo "== $name: configure and build"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs" &&
    echo "== $name: tests"
}

# Each run keeps a record of its own in Testing/run (see tools/tracer_crash_retry.py):
# a mark of its start, CTest's log and each test's output, made afresh, so that
# no earlier run's record can stand in for it.
run_tests() { # build-dir ctest-args...
  local dir=$1; shift
  local record
  record=$(cd "$dir" && pwd)/Testing/run
  rm -rf "$record" && mkdir -p "$record" && touch "$record/started"
  (cd "$dir" && xvfb-run -a -s "-screen 0 1024x768x24" \
      ctest --output-on-failure -j "$jobs" --timeout 600 \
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
# last run; without them it goes in the order of registration, and a long sanitizer
# test that happens to come late keeps the run going alone at its end. A sanitizer
# folder that has never run takes the release run's times: the same tests, most of
# them slower by a like factor, so the long ones still come early.
seed_test_costs() { # from-build-dir to-build-dir
  local from="$1/Testing/Temporary/CTestCostData.txt" to="$2/Testing/Temporary"
  if [ -f "$from" ] && [ ! -f "$to/CTestCostData.txt" ]; then
    mkdir -p "$to" && cp "$from" "$to/"
  fi
}

status=0
if build_suite "release" build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_tests build || status=1
else
  status=1
fi
if build_suite "sanitizers" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARMINO_SANITIZE=ON -DTARMINO_BUILD_BENCH=OFF; then
  seed_test_costs build build-asan
  run_tests build-asan || rerun_tracer_crashes build-asan || status=1
else
  status=1
fi
if [ -x tools/extra_checks.sh ]; then
  echo "== extra checks"
  tools/extra_checks.sh || status=1
fi
[ $status = 0 ] && echo "all suites passed" || echo "some suite failed"
exit $status
