# shellcheck shell=bash
# The width of the tools' builds and test runs: TARMINO_JOBS when set (a
# whole number from 1 up), else every core. Sourced by test.sh, play.sh and
# extra_checks.sh, and read by the checks they start, so that one setting
# narrows all of them on a machine shared with other work.
tarmino_jobs() {
  local jobs=${TARMINO_JOBS:-$(nproc)}
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "TARMINO_JOBS must be a whole number from 1 up, not \"$jobs\"" >&2
    return 2
  fi
  echo "$jobs"
}
