#!/usr/bin/env bash
# Checks that a game outside this tree can use an installed runtime: builds the
# runtime alone (no tests, benchmarks, game or examples, with GoogleTest and
# Google Benchmark made unfindable), installs it into a temporary prefix,
# compiles each installed header alone, copies each example's folder alone out of
# the tree, builds every example with find_package(Tarmino) and hello_sprite once
# more with pkg-config, and runs each build through the check.sh of its copy
# (each on an X server of its own): every check must pass, so each folder stands
# alone. Last, the README's first program is built from the README's text and run
# (readme_check.sh). Non-zero on any failure. With --build-only it builds the runtime alone
# and stops there. TARMINO_INSTALL_FROM names a Release build folder of this tree
# to install from instead (tools/test.sh passes its own): the runtime alone is then
# only configured, as its objects are the very ones that folder built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-install"
jobs=${TARMINO_JOBS:-$(nproc)}
pids=()
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== install check: runtime alone, installed into a temporary prefix"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARMINO_BUILD_TESTS=OFF -DTARMINO_BUILD_BENCH=OFF -DTARMINO_BUILD_GAME=OFF \
  -DTARMINO_BUILD_EXAMPLES=OFF -DTARMINO_INSTALL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli >/dev/null
from=${TARMINO_INSTALL_FROM:-}
[ -n "$from" ] || cmake --build "$dir" -j "$jobs" >/dev/null
[ "${1:-}" = --build-only ] && exit 0
prefix="$work/prefix"
cmake --install "${from:-$dir}" --prefix "$prefix" >/dev/null

# Every installed header compiles on its own with only the prefix's include
# folder, as Tarmino::tarmino gives it: none may need SDL or a header left out.
echo "== install check: installed headers on their own"
inc="$prefix/include/tarmino"
(cd "$inc" && find . -name '*.h' -printf '%P\n') | sort | xargs -P "$jobs" -I{} sh -c \
  'printf "#include \"%s\"\n" "$1" | ${CXX:-c++} -std=c++20 -fsyntax-only -I"$0" -x c++ - || { echo "install check: $1 does not compile alone" >&2; exit 255; }' "$inc" {}

check() { # label source-folder executable
  local out
  # A check ends itself at its own bound (headless.sh), saying where it was; this one is later.
  if ! out=$(timeout 1000 bash "$2/check.sh" "$3" 2>&1); then
    echo "$out" >&2
    echo "install check: $1 failed its check" >&2
    return 1
  fi
  tail -n 1 <<<"$out"
}

# The programs see nothing of the tree, nor of each other: each folder is
# copied alone into an empty one, with only the prefix to find. Each check
# runs on an X server of its own, so the examples build and run side by side,
# each into a log of its own, printed in order once all have ended.
example() { # name
  local name=$1 copy="$work/alone-$1/$1"
  echo "== install check: $name, its folder alone, with find_package(Tarmino)"
  cmake -S "$copy" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
    cmake --build "$work/build-$name" >/dev/null &&
    check "$name" "$copy" "$work/build-$name/$name"
}
names=()
for src in "$root"/examples/*/; do
  [ -f "$src/CMakeLists.txt" ] || continue
  name=$(basename "$src")
  names+=("$name")
  mkdir "$work/alone-$name"
  cp -r "$src" "$work/alone-$name/$name"
  example "$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then cat "$work/${names[$i]}.log"; else cat "$work/${names[$i]}.log" >&2; failed=1; fi
done
[ "$failed" = 0 ] || exit 1

echo "== install check: hello_sprite with pkg-config tarmino"
pc=$(dirname "$(find "$prefix" -name tarmino.pc | head -n 1)")
PKG_CONFIG_PATH="$pc" make -s -C "$work/alone-hello_sprite/hello_sprite" >/dev/null
check "hello_sprite (pkg-config)" "$work/alone-hello_sprite/hello_sprite" "$work/alone-hello_sprite/hello_sprite/hello_sprite"
echo "== install check: the README's first program, from the README's text alone"
"$root/tools/readme_check.sh" "$prefix" | tail -n 1
echo "install check: passed"
