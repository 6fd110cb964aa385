#!/usr/bin/env bash
# Extra checks beyond the test suites: every reader of outside bytes is fuzzed for a bounded time
# with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, seeded from the project's
# own writers. Builds its own folder build-fuzz with clang. Non-zero when the build fails or any
# target finds a crash, a leak, a hang or a broken promise. With --build-only it builds the
# folders of all three checks and runs nothing (tools/test.sh does so while other tests run).
# TARMINO_JOBS sets how many compilers, shards and targets run at once (every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=${1:-}
. "$root/tools/jobs.sh"
TARMINO_JOBS=$(tarmino_jobs) || exit 2
export TARMINO_JOBS

# A game outside the tree builds on the installed runtime, through CMake and pkg-config
# (install_check.sh). The network layer and the network game run two threads on shared
# records: ThreadSanitizer (tsan_check.sh). Their builds go one after the other, each on
# every core; their runs side by side, as both mostly wait (on X servers, sockets and
# timers), each into a log shown once both have ended.
if [ "$build_only" = --build-only ]; then
  "$root/tools/install_check.sh" --build-only
  "$root/tools/tsan_check.sh" --build-only
else
  logs=$(mktemp -d)
  "$root/tools/install_check.sh" >"$logs/install" 2>&1 &
  install=$!
  "$root/tools/tsan_check.sh" >"$logs/tsan" 2>&1 &
  tsan=$!
  checks_failed=0
  wait "$install" || checks_failed=1
  wait "$tsan" || checks_failed=1
  cat "$logs/install" "$logs/tsan"
  rm -rf "$logs"
  [ "$checks_failed" = 0 ] || exit 1
fi

if ! command -v clang++ >/dev/null; then
  echo "extra checks: clang++ not found" >&2
  exit 1
fi

# The fuzz targets (tests/fuzz/<name>.cpp) and the seconds each runs; a new target joins with one
# line. TARMINO_FUZZ_SECONDS, when set, replaces every time; TARMINO_FUZZ_JOBS targets run at once
# (TARMINO_JOBS when unset).
fuzz_targets=(
  "image_readers_fuzz 30"
  "media_archive_fuzz 25"
  "ini_store_fuzz 25"
  "slot_store_fuzz 25"
  "file_overwrite_fuzz 20"
  "file_channels_fuzz 20"
  "wav_loader_fuzz 25"
  "media_decoder_fuzz 25"
  "video_player_fuzz 25"
  "tiled_map_fuzz 30"
  "http_reply_fuzz 25"
  "model_readers_fuzz 25"
  "frame_texts_fuzz 20"
  "netgame_fuzz 20"
  "pathfind_fuzz 20"
)
# One target is one process on one core, so each runs as many inputs in its seconds whether four
# or all cores' worth run beside it; the fuzzing takes the whole width it is given.
jobs=${TARMINO_FUZZ_JOBS:-$TARMINO_JOBS}
dir="$root/build-fuzz"
work="$dir/run"

names=()
for entry in "${fuzz_targets[@]}"; do names+=("${entry%% *}"); done

echo "== fuzz: configure and build"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" --target "${names[@]}" -j "$TARMINO_JOBS"
[ "$build_only" = --build-only ] && exit 0

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rm -rf "$work"
# The targets write every input to a file and the stores sync theirs: in memory (tmpfs) where the
# machine has it, that runs ten times as many inputs as on a disk.
scratch=$(mktemp -d /dev/shm/tarmino-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one target in a folder of its own (seeds, corpus, artifacts, log) with a temporary folder
# of its own; its exit status lands in the folder's "status" file.
run_target() {
  local name=$1 seconds=$2 here="$work/$1" tmp="$scratch/$1"
  mkdir -p "$here/seeds" "$here/corpus" "$here/artifacts" "$tmp"
  local status=0
  TMPDIR="$tmp" TARMINO_FUZZ_SEEDS="$here/seeds" "$dir/$name" >"$here/log" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    TMPDIR="$tmp" "$dir/$name" "$here/corpus" "$here/seeds" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$here/artifacts/" -print_final_stats=1 >>"$here/log" 2>&1 || status=$?
  fi
  echo "$status" >"$here/status"
}

echo "== fuzz: ${#fuzz_targets[@]} targets, $jobs at a time"
for entry in "${fuzz_targets[@]}"; do
  name=${entry%% *}
  seconds=${TARMINO_FUZZ_SECONDS:-${entry##* }}
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" "$seconds" &
done
wait

failed=0
for entry in "${fuzz_targets[@]}"; do
  name=${entry%% *}
  here="$work/$name"
  status=$(cat "$here/status" 2>/dev/null || echo "none")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$here/log" | tail -n 1)
  if [ "$status" = 0 ]; then
    echo "fuzz: $name: ${execs:-?} runs, no findings"
  else
    failed=1
    echo "fuzz: $name: FAILED (status $status) after ${execs:-?} runs; artifacts in $here/artifacts" >&2
    tail -n 40 "$here/log" >&2
  fi
done
exit "$failed"
