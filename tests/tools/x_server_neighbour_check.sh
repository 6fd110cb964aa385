#!/usr/bin/env bash
# The examples' X server takes program after program while a server of the
# same number in another network namespace comes and goes. Such a neighbour
# takes over a socket file of that number and removes it as it ends; a
# server that listened on that file then lost, in the reset after its last
# client left, the next client to come: it waited forever. Status 77 (a
# skip) where no network namespace can be made.
# Usage: x_server_neighbour_check.sh HEADLESS_SH
set -u
if ! unshare -rn true 2>/dev/null; then
  echo "no network namespace of our own: nothing to check"
  exit 77
fi
# shellcheck source=/dev/null
. "$1"
start_x_server 64 64 || exit 1
number=${DISPLAY#:}
# The neighbour, on the same number, ended once it has taken the file.
step "a neighbour on :$number comes and goes"
timeout "$check_limit" unshare -rn Xvfb ":$number" -nolisten tcp -screen 0 64x64x24 </dev/null >/dev/null 2>&1 &
neighbour=$!
check_pids="$check_pids $neighbour"
wait_until "$check_limit" test -S "/tmp/.X11-unix/X$number" || fail "the neighbour on :$number did not start"
kill "$neighbour"
wait "$neighbour"
[ ! -e "/tmp/.X11-unix/X$number" ] || fail "the neighbour left its socket file"
# Each program leaves the server without a client, and the next comes.
for program in 1 2 3; do
  step "program $program on :$number" "$check_dir/xdpyinfo.out"
  timeout "$check_limit" xdpyinfo >"$check_dir/xdpyinfo.out" 2>&1 ||
    fail "program $program found no answer on :$number" "$check_dir/xdpyinfo.out"
done
echo "x server: three programs after a neighbour on :$number"
