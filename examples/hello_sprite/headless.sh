# shellcheck shell=bash
# What an example's check.sh needs around its program: an X server of the
# check's own, so that no other program's window takes the focus or the keys,
# waits that end on a condition or a bound, never on a guess, and the test of
# a refused command line. Sourced by bash; every process started here runs
# under `timeout`, the X server for less than the 300 s that CTest gives a
# check. Each example's folder holds the same copy, so that the folder works
# when copied alone; the examples' CTest checks that the copies agree.

# Each check's files go to a folder of its own, removed at the end with
# whatever the check started (pids listed in check_pids).
check_dir=$(mktemp -d)
check_pids=""
check_cleanup() {
  local pid
  for pid in $check_pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$check_dir"
}
trap check_cleanup EXIT

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or SECONDS have passed (status 1).
wait_until() {
  local tries=$(($1 * 20))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# line_count_is N FILE: whether FILE holds N whole lines (none while it is
# not there yet).
line_count_is() { [ -f "$2" ] && [ "$(wc -l <"$2")" = "$1" ]; }

# start_x_server WIDTH HEIGHT: an Xvfb that picks a free display itself and
# writes its number once it takes clients; DISPLAY is set to it. It listens
# on its abstract socket only, which belongs to its network namespace: a
# server of the same number in another namespace (the net_chat check runs in
# one) would otherwise take over its socket file and remove it on leaving,
# and once its last program had left, the server's reset would leave the
# next one waiting forever.
start_x_server() {
  timeout 280 Xvfb -displayfd 3 -nolisten tcp -nolisten unix -screen 0 "$1x$2x24" \
    3>"$check_dir/display" </dev/null >/dev/null 2>&1 &
  check_pids="$check_pids $!"
  # The number is complete once its line break is there.
  if ! wait_until 60 line_count_is 1 "$check_dir/display"; then
    echo "check: no X server of our own" >&2
    return 1
  fi
  DISPLAY=":$(cat "$check_dir/display")"
  export DISPLAY
}

# Headless runs: no dialog may block, sound goes to a silent device.
export TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=dummy TMPDIR="$check_dir"

# refused EXECUTABLE ARGUMENT...: the program must refuse this command line
# with a usage line on stderr and status 2, before it opens a window: it runs
# with no display to open one on (and X as the only way to one).
refused() {
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 60 "$@" >"$check_dir/refused.out" 2>"$check_dir/refused.err" || status=$?
  shift
  [ "$status" = 2 ] || fail "status $status, not 2, for: $(printf '[%s] ' "$@")" \
    "$check_dir/refused.out" "$check_dir/refused.err"
  grep -q '^usage: ' "$check_dir/refused.err" ||
    fail "no usage line on stderr for: $(printf '[%s] ' "$@")" "$check_dir/refused.err"
}

# fail MESSAGE [FILE...]: prints the message and the files, status 1.
fail() {
  local file
  echo "check: $1" >&2
  shift
  for file in "$@"; do echo "--- $file" >&2; cat "$file" >&2; done
  # The program's own log of its start-up steps shows where a stuck one stopped.
  if [ -f "$check_dir/ErrorLog.txt" ]; then
    echo "--- the program's log" >&2
    cat "$check_dir/ErrorLog.txt" >&2
  fi
  exit 1
}
