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

run_suite() { # name build-dir "ctest-args" cmake-args...
  local name=$1 dir=$2 ctest_args=$3; shift 3
  echo "== $name: configure and build"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $name: tests"
  # shellcheck disable=SC2086
  (cd "$dir" && xvfb-run -a -s "-screen 0 1024x768x24" \
      ctest --output-on-failure -j "$jobs" --timeout 600 $ctest_args)
}

status=0
run_suite "release" build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
# The leak checker's stop-the-world now and then crashes on the dynamic TLS of the
# dlopen'ed GL driver ("Tracer caught signal 11"), a fault of the sanitizer runtime;
# a test that fails under the sanitizers gets one more run, and both show in the log.
run_suite "sanitizers" build-asan "--repeat until-pass:2" \
  -DCMAKE_BUILD_TYPE=Debug -DTARMINO_SANITIZE=ON -DTARMINO_BUILD_BENCH=OFF || status=1
if [ -x tools/extra_checks.sh ]; then
  echo "== extra checks"
  tools/extra_checks.sh || status=1
fi
[ $status = 0 ] && echo "all suites passed" || echo "some suite failed"
exit $status
