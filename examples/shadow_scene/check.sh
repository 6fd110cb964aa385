#!/usr/bin/env bash
# The check of shadow_scene: the program must refuse any argument with a
# usage line and status 2. Without one it reads its last frame back and must
# say that the lit face is brighter than the dark one and the floor darker
# in the shadow than beside it; it must exit 0.
# Usage: check.sh SHADOW_SCENE_EXECUTABLE
set -u
# shellcheck source=SCRIPTDIR/headless.sh
. "$(dirname "$0")/headless.sh"
out=$check_dir/out.txt
refused "$1" extra
refused "$1" ""
start_x_server 640 480 || exit 1
step "running shadow_scene" "$out"
timeout "$check_limit" "$1" >"$out" 2>&1 || fail "shadow_scene did not exit 0" "$out"
grep -v '^[0-9]* [0-9]*$' "$out"
grep -q 'lit side brighter' "$out" || fail "the lit side is not brighter" "$out"
grep -q 'shadow darker' "$out" || fail "the shadow is not darker" "$out"
echo "shadow_scene: the lit side is brighter, the shadow darker"
