#!/usr/bin/env bash
# An example's check that hangs ends at its step's bound (CHECK_LIMIT), saying which step it
# was in and showing that step's files, with status 1 and nothing it started left running:
# a stand-in program hangs first on a refused command line, then, refusing as it should,
# once it runs for real. The step's bound ends it, before the whole check's: a check stopped
# while it tells a step's failure still ends with status 1. A loaded machine may not reach
# the stand-in within a short bound: the check must then name the step it did reach, and the
# bound doubles until it gets there.
# Usage: example_check_bound_check.sh CHECK_SH
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# stand_in NAME REFUSES: a program that hangs, after refusing any argument when REFUSES is 1.
stand_in() {
  cat >"$work/$1" <<STAND_IN
#!/bin/sh
if [ "$2" = 1 ] && [ \$# -gt 0 ]; then echo "usage: $1" >&2; exit 2; fi
echo "$1 runs"
echo \$\$ >"$work/$1.pid"
exec sleep 600
STAND_IN
  chmod +x "$work/$1"
}

# expect NAME STEP [TEXT]: the check of stand-in NAME must stop in STEP, printing TEXT, once
# the stand-in ran; before, in a step of its own.
expect() {
  local out=$work/$1.out code limit
  for limit in 3 6 12 24 48 96 192; do
    code=0
    rm -f "$work/$1.pid"
    CHECK_LIMIT=$limit timeout $((limit + 300)) bash "$check" "$work/$1" >"$out" 2>&1 || code=$?
    if [ "$code" != 1 ] || ! grep -qE "^check: .*bound of ($limit|$((limit + 60))) s" "$out" ||
      ! grep -q "^in step: " "$out"; then
      echo "$1: status $code, not 1 with a bound of $limit s and a step named:" >&2
      cat "$out" >&2
      status=1
      return
    fi
    [ -s "$work/$1.pid" ] || continue
    if ! grep -qxF "in step: $2" "$out" || ! grep -qE "^check: .*step's bound of $limit s" "$out" ||
      { [ -n "${3:-}" ] && ! grep -qx "$3" "$out"; }; then
      echo "$1: not stopped by the bound of its step \"$2\"${3:+ showing \"$3\"}:" >&2
      cat "$out" >&2
      status=1
    fi
    if kill -0 "$(cat "$work/$1.pid")" 2>/dev/null; then
      echo "$1: the program still runs after its check ended" >&2
      kill "$(cat "$work/$1.pid")"
      status=1
    fi
    return
  done
  echo "$1: the check never reached its program" >&2
  status=1
}

# told_late: a check told to stop (as its watchdog does) while it tells a step's failure; the
# step's file is a pipe, so the telling waits for it.
told_late() {
  local out=$work/told_late.out code=0 pid
  mkfifo "$work/told_late.pipe"
  bash -c '. "$1"; fail "the step failed" "$2"' told_late "$(dirname "$check")/headless.sh" \
    "$work/told_late.pipe" >"$out" 2>&1 &
  pid=$!
  until grep -q "^--- " "$out" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null
  echo "the step's file" >"$work/told_late.pipe"
  wait "$pid" || code=$?
  if [ "$code" != 1 ] || ! grep -qx "check: the step failed" "$out"; then
    echo "told to stop while telling a failure: status $code, not 1 with its message:" >&2
    cat "$out" >&2
    status=1
  fi
}

told_late
stand_in hangs_at_once 0
expect hangs_at_once "refusing the command line: [extra] "
stand_in hangs_when_run 1
expect hangs_when_run "running hello_sprite" "hangs_when_run runs"
[ "$status" = 0 ] && echo "example checks: a hung step ends at its own bound, named, with status 1"
exit "$status"
