#!/usr/bin/env bash
# tools/play.sh and tools/test.sh refuse what they do not take with a usage line and status 2
# before they install, configure or build anything, and so does a TARMINO_JOBS that is not a
# width; what they take gets past the refusal. The installers and builders they would call are
# stand-ins here that note the call and fail, so nothing is installed or built either way.
# Usage: script_arguments_check.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in dpkg-query apt-get sudo cmake ninja xvfb-run; do
  printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
status=0

# run JOBS SCRIPT ARGUMENT...: the script's status, its stderr in $work/err.
run() {
  local jobs=$1 code=0
  shift
  rm -f "$work/called"
  env ${jobs:+TARMINO_JOBS="$jobs"} PATH="$work/bin:$PATH" timeout 60 bash "$source_dir/tools/$1" "${@:2}" \
    >"$work/out" 2>"$work/err" </dev/null || code=$?
  return $code
}

# refused JOBS SCRIPT ARGUMENT...: status 2 with a line of its own, nothing called.
refused() {
  local code=0 what
  what="TARMINO_JOBS=[$1] $2 $(printf '[%s] ' "${@:3}")"
  run "$@" || code=$?
  if [ "$code" != 2 ] || ! grep -qE '^(usage: |TARMINO_JOBS )' "$work/err" || [ -e "$work/called" ]; then
    echo "$what: status $code, stderr and calls:" >&2
    cat "$work/err" "$work/called" 2>/dev/null >&2
    status=1
  fi
}

# taken JOBS SCRIPT ARGUMENT...: gets past the refusal to its first installer or builder.
taken() {
  run "$@"
  if ! [ -s "$work/called" ]; then
    echo "TARMINO_JOBS=[$1] $2 $(printf '[%s] ' "${@:3}"): refused what it takes:" >&2
    cat "$work/err" >&2
    status=1
  fi
}

for args in "--bogus" "--demo --demo" "--screenshot extra" "" "-h" "demo"; do
  read -ra words <<<"$args"
  [ -n "$args" ] || words=("")
  refused "" play.sh "${words[@]}"
done
for args in "--bogus" "--build-only" "x"; do
  refused "" test.sh "$args"
done
refused "" test.sh ""
for jobs in 0 abc -1 "2 3" 1.5; do
  refused "$jobs" play.sh
  refused "$jobs" test.sh
  refused "$jobs" extra_checks.sh --build-only
done
taken "" play.sh
taken "" play.sh --demo
taken 3 play.sh --screenshot
taken 1 test.sh
[ "$status" = 0 ] && echo "scripts: unknown arguments and widths refused before anything is built"
exit "$status"
