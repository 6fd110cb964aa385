#!/usr/bin/env bash
# Builds the network tests (sockets, mutex, threads, download client) with
# ThreadSanitizer in build-tsan and runs them; non-zero on a build failure,
# a failed test or a reported race. Runs without address randomisation when
# the kernel's mmap layout is one ThreadSanitizer cannot map.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-tsan"

echo "== tsan: configure and build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMINO_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$dir" --target net_tests -j "${TARMINO_JOBS:-$(nproc)}"

echo "== tsan: net_tests"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
run=("$dir/net_tests")
if ! "$dir/net_tests" --gtest_list_tests >/dev/null 2>&1 && command -v setarch >/dev/null; then
  run=(setarch "$(uname -m)" -R "$dir/net_tests")
fi
"${run[@]}" --gtest_brief=1
echo "tsan: no findings"
