# shellcheck shell=bash
# What an example's check.sh needs around its program: an X server of the
# check's own, so that no other program's window takes the focus or the keys,
# waits that end on a condition or a bound, never on a guess, the steps it
# names so that a failure says where it was, and the test of a refused command
# line. Sourced by bash. Each example's folder holds the same copy, so that
# the folder works when copied alone; the examples' CTest checks that the
# copies agree.

# A step's bound, which only a hang reaches: under the sanitizers on a loaded
# machine a check takes minutes where a quiet one takes seconds. Every process
# started here runs under `timeout` with it. The whole check has a minute more
# (check_watchdog_limit), so that a hung step ends first, by its own bound, and
# the check fails there with its own message; the watchdog ends a check whose
# steps each kept within the bound but not all of them together. CTest gives a
# check more again, so that a hung check is ended here, saying which step it
# was in, and not by CTest's silent kill.
check_limit=${CHECK_LIMIT:-900}
check_watchdog_limit=$((check_limit + 60))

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

# step WHAT [FILE...]: names the step the check is in, and the files that show
# how far it got; a failure or the bound prints both.
check_step="starting" check_step_files=()
step() {
  check_step=$1
  shift
  check_step_files=("$@")
}

# The check's bound: a watchdog that waits (on a pipe nobody writes to, so no
# process of its own outlives it) and then stops the check and every process
# it runs in the foreground; the check's trap then says where it was.
check_main=$BASHPID
mkfifo "$check_dir/watchdog"
(
  trap - EXIT
  read -r -t "$check_watchdog_limit" <>"$check_dir/watchdog"
  kill -TERM "$check_main" 2>/dev/null
  for stat in /proc/[0-9]*/stat; do
    read -r pid _ _ parent _ <"$stat" 2>/dev/null || continue
    [ "$parent" = "$check_main" ] && [ "$pid" != "$BASHPID" ] && kill -TERM "$pid" 2>/dev/null
  done
) </dev/null >/dev/null 2>&1 &
check_pids="$check_pids $!"
trap 'fail "stopped at the check'"'"'s bound of $check_watchdog_limit s" "${check_step_files[@]}"' TERM

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or SECONDS have passed (status 1).
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# line_count_is N FILE: whether FILE holds N whole lines (none while it is
# not there yet).
line_count_is() { [ -f "$2" ] && [ "$(wc -l <"$2")" = "$1" ]; }

# server_up_or_gone PID: whether the X server wrote its number or ended.
server_up_or_gone() { line_count_is 1 "$check_dir/display" || ! kill -0 "$1" 2>/dev/null; }

# start_x_server WIDTH HEIGHT: an Xvfb that picks a free display itself and
# writes its number once it takes clients; DISPLAY is set to it. It listens
# on its abstract socket only, which belongs to its network namespace: a
# server of the same number in another namespace (the net_chat check runs in
# one) would otherwise take over its socket file and remove it on leaving,
# and once its last program had left, the server's reset would leave the
# next one waiting forever.
start_x_server() {
  step "starting an X server of the check's own"
  # The server serves every step after this one: it lives as long as the whole check.
  timeout $((check_watchdog_limit + 60)) Xvfb -displayfd 3 -noreset -nolisten tcp -nolisten unix -screen 0 "$1x$2x24" \
    3>"$check_dir/display" </dev/null >/dev/null 2>&1 &
  local server=$!
  check_pids="$check_pids $server"
  # The number is complete once its line break is there. A server slow to
  # start is the watchdog's to judge, in this step; one that ended gave none.
  wait_until $((check_watchdog_limit + 60)) server_up_or_gone "$server"
  line_count_is 1 "$check_dir/display" || fail "no X server of our own"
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
  step "refusing the command line: $(printf '[%s] ' "${@:2}")"
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout "$check_limit" "$@" >"$check_dir/refused.out" 2>"$check_dir/refused.err" || status=$?
  shift
  [ "$status" != 124 ] || fail "no answer within the step's bound of $check_limit s for: $(printf '[%s] ' "$@")" \
    "$check_dir/refused.out" "$check_dir/refused.err"
  [ "$status" = 2 ] || fail "status $status, not 2, for: $(printf '[%s] ' "$@")" \
    "$check_dir/refused.out" "$check_dir/refused.err"
  grep -q '^usage: ' "$check_dir/refused.err" ||
    fail "no usage line on stderr for: $(printf '[%s] ' "$@")" "$check_dir/refused.err"
}

# fail MESSAGE [FILE...]: prints the message and the files, status 1. Called
# right after a step that `timeout` ended, it says so. The watchdog's signal is
# ignored from here on: it may come while a step's own failure is being told,
# and the check ends with status 1 all the same.
fail() {
  local status=$? file
  trap '' TERM
  echo "check: $1" >&2
  [ "$status" != 124 ] || echo "check: ended at the step's bound of $check_limit s" >&2
  echo "in step: $check_step" >&2
  shift
  for file in "$@"; do echo "--- $file" >&2; cat "$file" >&2; done
  # The program's own log of its start-up steps shows where a stuck one stopped.
  if [ -f "$check_dir/ErrorLog.txt" ]; then
    echo "--- the program's log" >&2
    cat "$check_dir/ErrorLog.txt" >&2
  fi
  exit 1
}
