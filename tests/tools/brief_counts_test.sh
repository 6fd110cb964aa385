#!/usr/bin/env bash
# tools/brief_counts.sh counts the shards' brief GoogleTest logs right: failed tests are named
# one a line with no total, a shard a sanitizer stopped (or one that printed nothing) has no
# last line and counts the test it stopped in. The logs: two shards of a real run with three
# failed tests, one stopped by a ThreadSanitizer report, one clean, one empty.
# Usage: brief_counts_test.sh SOURCE_DIR
set -u
logs=$1/tests/tools/brief_logs
status=0
expect() { # "<passed> <failed>" LOG...
  local got
  got=$("$1/tools/brief_counts.sh" "${@:3}")
  [ "$got" = "$2" ] || { echo "$(basename -a "${@:3}" | paste -sd' '): counted \"$got\", not \"$2\"" >&2; status=1; }
}
set -- "$1"
expect "$1" "0 2" "$logs/shard-0.log"
expect "$1" "1 1" "$logs/shard-1.log"
expect "$1" "1 3" "$logs/shard-0.log" "$logs/shard-1.log"
expect "$1" "0 1" "$logs/shard-2.log"
expect "$1" "5 0" "$logs/shard-3.log"
expect "$1" "0 1" "$logs/shard-4.log"
expect "$1" "6 5" "$logs"/shard-*.log
[ "$status" = 0 ] && echo "brief counts: passed and failed tests counted from every shard"
exit "$status"
