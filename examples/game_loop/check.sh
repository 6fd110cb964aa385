#!/usr/bin/env bash
# The check of game_loop: the program runs on an X server of its own and is
# played with real key presses (xdotool): Right held until the ship has moved
# 40 pixels, Space until it beeps, Esc until it ends. Its output must show the
# music playing and the beep sounding, and the screen read back by the
# program: the hull's colour where the ship now is, the sky where it started.
# Arguments other than --verbose alone are refused with a usage line and
# status 2.
# Usage: check.sh GAME_LOOP_EXECUTABLE
set -u
# shellcheck source=SCRIPTDIR/headless.sh
. "$(dirname "$0")/headless.sh"
exe=$1
out=$check_dir/out.txt
refused "$exe" --verbos
refused "$exe" --verbose extra
refused "$exe" ""
start_x_server 640 480 || exit 1
step "starting game_loop" "$out"
timeout "$check_limit" "$exe" --verbose >"$out" 2>&1 &
pid=$!
check_pids="$check_pids $pid"

wid=""
window_shown() { wid=$(timeout 60 xdotool search --onlyvisible --name '^Game loop$' 2>/dev/null | head -n 1) && [ -n "$wid" ]; }
wait_until "$check_limit" window_shown || fail "no game window" "$out"

# press KEY CONDITION...: holds KEY down until CONDITION holds, then lets it
# go. The window is focused and the key pressed again at every poll: on a
# loaded machine the window may take the focus late, and the key counts only
# once the program shows that it has seen it.
press_once() {
  timeout 60 xdotool windowfocus "$wid" keydown "$1" 2>/dev/null
  shift
  "$@"
}
press() {
  local key=$1 status=0
  shift
  step "holding $key until $*" "$out"
  wait_until "$check_limit" press_once "$key" "$@" || status=1
  timeout 60 xdotool keyup "$key" 2>/dev/null
  return $status
}
moved_right() { awk -F'[ ,]' '$1 == "ship" && $2 >= 192 { seen = 1 } END { exit !seen }' "$out"; }
beeped() { grep -q '^beep 1 ' "$out"; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

press Right moved_right || fail "the ship did not move right" "$out"
press space beeped || fail "space did not beep" "$out"
press Escape ended || fail "escape did not end the program" "$out"
step "waiting for game_loop to end" "$out"
wait "$pid" || fail "the program did not exit 0" "$out"

sed -n '/^music /,$p' "$out" | grep -v '^ship [0-9]*,[0-9]*$'
grep -q '^music playing$' "$out" || fail "no music" "$out"
grep -q '^beep 1 on channel [0-9]*, playing$' "$out" || fail "the beep did not sound" "$out"
summary=$(grep '^ship at ' "$out") || fail "no summary" "$out"
# ship at X,Y shows HULL, its start X0,Y0 shows SKY, N beeps
read -r x y hull sky beeps <<<"$(sed -E 's/^ship at ([0-9]+),([0-9]+) shows ([0-9a-f]+), its start [0-9]+,[0-9]+ shows ([0-9a-f]+), ([0-9]+) beeps$/\1 \2 \3 \4 \5/' <<<"$summary")"
{ [ "$x" -ge 192 ] && [ "$y" = 112 ]; } || fail "the ship is not right of its start: $summary"
[ "$hull" = 20c0ff ] || fail "the ship is not drawn where it is: $summary"
[ "$sky" = 302010 ] || fail "the ship is still drawn where it started: $summary"
[ "$beeps" = 1 ] || fail "space held down beeped more than once: $summary"
echo "game_loop: the ship moved, beeped and is drawn where it is"
