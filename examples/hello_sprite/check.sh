#!/usr/bin/env bash
# The check of hello_sprite: the program must refuse any argument with a
# usage line and status 2, and run without one: exit 0 and say that its
# sprite reached the screen (it reads the pixel back itself).
# Usage: check.sh HELLO_SPRITE_EXECUTABLE
set -u
# shellcheck source=SCRIPTDIR/headless.sh
. "$(dirname "$0")/headless.sh"
out=$check_dir/out.txt
refused "$1" extra
refused "$1" ""
start_x_server 640 480 || exit 1
step "running hello_sprite" "$out"
timeout "$check_limit" "$1" >"$out" 2>&1 || fail "hello_sprite did not exit 0" "$out"
grep "sprite" "$out"
grep -q "sprite drawn" "$out" || fail "hello_sprite did not draw its sprite" "$out"
echo "hello_sprite: the sprite reached the screen"
