#!/usr/bin/env bash
# The check of net_chat: ann hosts, bob joins, and they talk from a script
# (ann: "hello bob", "bye bob"; bob: "hi ann"). Each must name the other,
# hear what the other said, bob must leave after ann's goodbye and ann once
# she is alone; both must exit 0. Both run on 127.0.0.1 inside a network
# namespace of the check's own where one can be made (nothing else can hold
# the port there, the highest one), else on a port that was free a moment
# before; a second host on ann's port must fail with status 1. Command lines
# with a bad port, name or line, or missing parts, must be refused with a
# usage line and status 2.
# Usage: check.sh NET_CHAT_EXECUTABLE
set -u
if [ -z "${NET_CHAT_CHECK_INSIDE:-}" ] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  # The check inside ends itself at its own bound, saying where it was; this one only
  # ends a check that could not.
  NET_CHAT_CHECK_INSIDE=1 exec timeout $((${CHECK_LIMIT:-900} + 90)) unshare -rn bash "$0" "$@"
fi
# shellcheck source=SCRIPTDIR/headless.sh
. "$(dirname "$0")/headless.sh"
exe=$1
long_name=$(printf 'n%.0s' {1..128})
long_line=$(printf 'l%.0s' {1..1025})
refused "$exe"
refused "$exe" chat 27910 ann
refused "$exe" host 27910
refused "$exe" join 127.0.0.1 27910
for port in abc 27x10 "" 0 65536 99999999999 -1 +80 " 80"; do
  refused "$exe" host "$port" ann
  refused "$exe" join 127.0.0.1 "$port" bob
done
refused "$exe" join "" 27910 bob
for name in "" "$long_name"; do
  refused "$exe" host 27910 "$name"
  refused "$exe" join 127.0.0.1 27910 "$name"
done
for line in "" "$long_line"; do
  refused "$exe" host 27910 ann "hello" "$line"
  refused "$exe" join 127.0.0.1 27910 bob "$line"
done
step "choosing a port"
if [ -n "${NET_CHAT_CHECK_INSIDE:-}" ]; then
  ip link set lo up || fail "no loopback in the namespace"
  port=65535
else
  echo "net_chat check: no network namespace of our own; on the machine's 127.0.0.1"
  port=$(timeout "$check_limit" python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
ann=$check_dir/ann.txt
bob=$check_dir/bob.txt
# One X server for both: the chat keeps running without the focus.
start_x_server 1024 768 || exit 1

step "ann hosts on port $port" "$ann"
timeout "$check_limit" "$exe" host "$port" ann "hello bob" "bye bob" >"$ann" 2>&1 &
ann_pid=$!
check_pids="$check_pids $ann_pid"
wait_until "$check_limit" grep -q '^ann is player [1-9]' "$ann" || fail "ann does not host" "$ann"
cid=$check_dir/cid.txt
step "cid hosts on ann's port" "$ann" "$cid"
status=0
timeout "$check_limit" "$exe" host "$port" cid >"$cid" 2>&1 || status=$?
{ [ "$status" = 1 ] && grep -qx "cannot host on port $port" "$cid"; } ||
  fail "a second host on port $port: status $status" "$cid"
step "bob joins and they talk" "$ann" "$bob"
timeout "$check_limit" "$exe" join 127.0.0.1 "$port" bob "hi ann" >"$bob" 2>&1 &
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
