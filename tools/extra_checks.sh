#!/usr/bin/env bash
# Extra checks beyond the test suites: fuzzes the picture readers (BMP, PNG, JPEG), the frame texts
# and the sound readers (WAV effects, music through the FFmpeg libraries) each for a bounded
# time with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer. Builds its own
# folder build-fuzz with clang. Non-zero when the build fails or the fuzzer finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${TARMINO_FUZZ_SECONDS:-40}

# A game outside the tree builds on the installed runtime, through CMake and pkg-config.
"$root/tools/install_check.sh"

if ! command -v clang++ >/dev/null; then
  echo "extra checks: clang++ not found" >&2
  exit 1
fi
echo "== fuzz: configure and build"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" --target image_readers_fuzz -j "$(nproc)"

work="$dir/run"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds" "$work/tmp" "$work/artifacts"
export TMPDIR="$work/tmp"
TARMINO_FUZZ_SEEDS="$work/seeds" "$dir/image_readers_fuzz"
# Pictures of other projects on this machine make good seeds too (none are committed here).
for f in /usr/share/doc/fp-compiler/*/palmos/*.bmp /root/.pyenv/versions/*/lib/python*/test/imghdrdata/python.{png,jpg,bmp}; do
  [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 65536 ] && cp "$f" "$work/seeds/" || true
done

echo "== fuzz: image readers for ${seconds}s"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
set +e
"$dir/image_readers_fuzz" "$work/corpus" "$work/seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if [ "$status" != 0 ]; then
  echo "fuzz: the picture readers failed (artifacts in $work/artifacts)" >&2
  exit "$status"
fi
echo "fuzz: no findings"

echo "== fuzz: frame text readers for ${seconds}s"
cmake --build "$dir" --target frame_texts_fuzz -j 4
rm -rf "$work/text_corpus" "$work/text_seeds"
mkdir -p "$work/text_corpus" "$work/text_seeds"
TARMINO_FUZZ_SEEDS="$work/text_seeds" "$dir/frame_texts_fuzz"
set +e
"$dir/frame_texts_fuzz" "$work/text_corpus" "$work/text_seeds" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
set -e
if [ "$status" != 0 ]; then
  echo "fuzz: the frame text readers failed (artifacts in $work/artifacts)" >&2
  exit "$status"
fi
echo "fuzz: no findings in the frame text readers"

echo "== fuzz: sound readers for ${seconds}s"
cmake --build "$dir" --target audio_readers_fuzz -j 4
rm -rf "$work/sound_corpus" "$work/sound_seeds"
mkdir -p "$work/sound_corpus" "$work/sound_seeds"
TARMINO_FUZZ_SEEDS="$work/sound_seeds" "$dir/audio_readers_fuzz"
set +e
"$dir/audio_readers_fuzz" "$work/sound_corpus" "$work/sound_seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
set -e
if [ "$status" != 0 ]; then
  echo "fuzz: the sound readers failed (artifacts in $work/artifacts)" >&2
  exit "$status"
fi
echo "fuzz: no findings in the sound readers"
