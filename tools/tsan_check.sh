#!/usr/bin/env bash
# Builds the network tests (sockets, mutex, threads, download client) with
# ThreadSanitizer in build-tsan and runs them; non-zero on a build failure,
# a failed test or a reported race. Runs without address randomisation when
# the kernel's mmap layout is one ThreadSanitizer cannot map. With --build-only
# it builds and runs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-tsan"

echo "== tsan: configure and build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMINO_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$dir" --target net_tests -j "${TARMINO_JOBS:-$(nproc)}"
[ "${1:-}" = --build-only ] && exit 0

echo "== tsan: net_tests"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
run=("$dir/net_tests")
if ! "$dir/net_tests" --gtest_list_tests >/dev/null 2>&1 && command -v setarch >/dev/null; then
  run=(setarch "$(uname -m)" -R "$dir/net_tests")
fi
# The tests go in shards side by side, each shard a process with a network of its own (as each
# test has one under CTest): run one after another they waited on one another's sockets and
# timers with most cores idle. A shard's log is shown when it fails.
shards=${TARMINO_JOBS:-$(nproc)}
pids=()
rm -f "$dir"/shard-*.log
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "${run[@]}" --gtest_brief=1 >"$dir/shard-$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "tsan: shard $i of $shards failed:" >&2
    cat "$dir/shard-$i.log" >&2
  fi
done
[ "$failed" = 0 ] || exit 1
echo "tsan: $(cat "$dir"/shard-*.log | awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }') tests in $shards shards, no findings"
