#!/usr/bin/env bash
# The README's first program builds from the README's text alone and runs: its first ```cpp
# block is copied into an empty folder, built with find_package(Tarmino) against an installed
# runtime, and run headless on an X server of its own (the examples' headless.sh), where it must
# end with status 0 within the check's bound. Non-zero, with the step and the program's output,
# on any failure. tools/install_check.sh runs it on the runtime it installs.
# Usage: readme_check.sh PREFIX [README]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$1
readme=${2:-$root/README.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/first_program"
awk '/^```cpp$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$readme" >"$work/first_program/first_program.cpp"
if ! [ -s "$work/first_program/first_program.cpp" ]; then
  echo "readme check: no \`\`\`cpp block in $readme" >&2
  exit 1
fi
cat >"$work/first_program/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(FirstProgram LANGUAGES CXX)
find_package(Tarmino 0.1 REQUIRED)
add_executable(first_program first_program.cpp)
target_link_libraries(first_program PRIVATE Tarmino::tarmino Tarmino::main)
CMAKE
if ! cmake -S "$work/first_program" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$work/build.log" 2>&1 ||
  ! cmake --build "$work/build" >>"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "readme check: the README's first program does not build" >&2
  exit 1
fi

# The run, as an example's check runs its program.
cp "$root/examples/hello_sprite/headless.sh" "$work/first_program/"
cat >"$work/first_program/check.sh" <<'CHECK'
set -u
. "$(dirname "$0")/headless.sh"
out=$check_dir/out.txt
start_x_server 640 480 || exit 1
step "running the README's first program" "$out"
timeout "$check_limit" "$1" </dev/null >"$out" 2>&1 || fail "the README's first program did not exit 0" "$out"
cat "$out"
CHECK
if ! out=$(timeout 1000 bash "$work/first_program/check.sh" "$work/build/first_program" 2>&1); then
  echo "$out" >&2
  echo "readme check: the README's first program failed" >&2
  exit 1
fi
echo "$out"
echo "readme check: the README's first program built from its text and ran to its end"
