#!/usr/bin/env bash
# The check of net_chat: ann hosts, bob joins, and they talk from a script
# (ann: "hello bob", "bye bob"; bob: "hi ann"). Each must name the other,
# hear what the other said, bob must leave after ann's goodbye and ann once
# she is alone; both must exit 0. Both run on 127.0.0.1 inside a network
# namespace of the check's own where one can be made (nothing else can hold
# the port there), else on a port that was free a moment before.
# Usage: check.sh NET_CHAT_EXECUTABLE
set -u
if [ -z "${NET_CHAT_CHECK_INSIDE:-}" ] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  NET_CHAT_CHECK_INSIDE=1 exec timeout 290 unshare -rn bash "$0" "$@"
fi
# shellcheck source=examples/headless.sh
. "$(dirname "$0")/../headless.sh"
exe=$1
if [ -n "${NET_CHAT_CHECK_INSIDE:-}" ]; then
  ip link set lo up || fail "no loopback in the namespace"
  port=27910
else
  echo "net_chat check: no network namespace of our own; on the machine's 127.0.0.1"
  port=$(timeout 30 python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
ann=$check_dir/ann.txt
bob=$check_dir/bob.txt
# One X server for both: the chat keeps running without the focus.
start_x_server 1024 768 || exit 1

timeout 120 "$exe" host "$port" ann "hello bob" "bye bob" >"$ann" 2>&1 &
ann_pid=$!
check_pids="$check_pids $ann_pid"
wait_until 60 grep -q '^ann is player [1-9]' "$ann" || fail "ann does not host" "$ann"
timeout 120 "$exe" join 127.0.0.1 "$port" bob "hi ann" >"$bob" 2>&1 &
bob_pid=$!
check_pids="$check_pids $bob_pid"

wait "$bob_pid" || fail "bob did not exit 0" "$ann" "$bob"
wait "$ann_pid" || fail "ann did not exit 0" "$ann" "$bob"
# What they printed from the session on (the runtime may speak first).
sed -n '/^hosting /,$p' "$ann" | sed 's/^/ann> /'
sed -n '/^joined /,$p' "$bob" | sed 's/^/bob> /'
for line in "bob is here" "bob: hi ann" "bob left" "ann leaves"; do
  grep -qx "$line" "$ann" || fail "ann did not print \"$line\"" "$ann" "$bob"
done
for line in "ann is here" "ann: hello bob" "ann: bye bob" "bob leaves"; do
  grep -qx "$line" "$bob" || fail "bob did not print \"$line\"" "$ann" "$bob"
done
echo "net_chat: ann and bob named each other and talked both ways"
