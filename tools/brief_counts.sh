#!/usr/bin/env bash
# Counts the tests of GoogleTest runs made with --gtest_brief=1, one log a run (as the
# ThreadSanitizer shards of tools/tsan_check.sh write them); prints "<passed> <failed>".
# Brief output names each failed test on a line of its own as it fails and ends with the
# number passed, but prints no count of the failed: those are the named lines. A run that
# stopped before its last line (a sanitizer's report ends the process) counts one failed
# test more, the one it stopped in; its tests not yet run count neither way.
# Usage: brief_counts.sh LOG...
set -euo pipefail
passed=0 failed=0
for log in "$@"; do
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$log" | tail -n 1)
  f=$(grep -cE '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$' "$log" || true)
  [ -n "$p" ] || f=$((f + 1))
  passed=$((passed + ${p:-0})) failed=$((failed + f))
done
echo "$passed $failed"
