#!/usr/bin/env bash
# Checks that a game outside this tree can use an installed runtime: builds the
# runtime alone (no tests, benchmarks, game or examples, with GoogleTest and
# Google Benchmark made unfindable), installs it into a temporary prefix,
# compiles each installed header alone, copies examples/hello_sprite out of the
# tree, builds it once with find_package(Tarmino) and once with pkg-config, and
# runs both under Xvfb: each must exit 0 and say that its sprite reached the
# screen. Non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-install"
jobs=${TARMINO_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== install check: runtime alone, installed into a temporary prefix"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARMINO_BUILD_TESTS=OFF -DTARMINO_BUILD_BENCH=OFF -DTARMINO_BUILD_GAME=OFF \
  -DTARMINO_BUILD_EXAMPLES=OFF -DTARMINO_INSTALL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
prefix="$work/prefix"
cmake --install "$dir" --prefix "$prefix" >/dev/null

# Every installed header compiles on its own with only the prefix's include
# folder, as Tarmino::tarmino gives it: none may need SDL or a header left out.
echo "== install check: installed headers on their own"
inc="$prefix/include/tarmino"
(cd "$inc" && find . -name '*.h' -printf '%P\n') | sort | xargs -P "$jobs" -I{} sh -c \
  'printf "#include \"%s\"\n" "$1" | ${CXX:-c++} -std=c++20 -fsyntax-only -I"$0" -x c++ - || { echo "install check: $1 does not compile alone" >&2; exit 255; }' "$inc" {}

# The program sees nothing of the tree: its own copy, only the prefix to find.
cp -r "$root/examples/hello_sprite" "$work/src-cmake"
cp -r "$root/examples/hello_sprite" "$work/src-pc"

run() { # name executable
  local out
  if ! out=$(TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=dummy \
      xvfb-run -a -s "-screen 0 1024x768x24" "$2" 2>&1); then
    echo "$out" >&2
    echo "install check: $1 build did not exit 0" >&2
    return 1
  fi
  if ! grep -q "sprite drawn" <<<"$out"; then
    echo "$out" >&2
    echo "install check: $1 build did not draw its sprite" >&2
    return 1
  fi
  echo "$1: $(grep "sprite" <<<"$out")"
}

echo "== install check: find_package(Tarmino)"
cmake -S "$work/src-cmake" -B "$work/build-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/build-cmake" >/dev/null
run cmake "$work/build-cmake/hello_sprite"

echo "== install check: pkg-config tarmino"
pc=$(dirname "$(find "$prefix" -name tarmino.pc | head -n 1)")
PKG_CONFIG_PATH="$pc" make -s -C "$work/src-pc" >/dev/null
run pkg-config "$work/src-pc/hello_sprite"
echo "install check: passed"
