#!/usr/bin/env bash
# Builds Dunewalker and plays it. Installs what is missing first (Debian), builds
# in build-play, and starts the game beside its Media folder; without a display it
# runs under Xvfb (no dialogs, no sound device needed).
#
# Keys: Left/Right or A/D drive, X, Up or Right Shift jump, C, Space or Return fire
# (and continue on the title), P pause, Esc quit.
#
#   tools/play.sh               play
#   tools/play.sh --demo        watch the autopilot play (keys still work)
#   tools/play.sh --screenshot  let the autopilot play under Xvfb and save
#                               docs/screenshot.png (a frame of stage 1 in play)
#                               and docs/screenshot-stage2.png (one of stage 2)
#
#   TARMINO_JOBS   how many compilers run at once (every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# A mistyped argument is refused before anything is installed or built.
usage() { echo "usage: tools/play.sh [--demo|--screenshot]" >&2; exit 2; }
(($# <= 1)) || usage
mode=${1-}
case "$mode" in
  --demo | --screenshot | "") ;;
  *) usage ;;
esac
[ $# = 0 ] || [ -n "$mode" ] || usage
. tools/jobs.sh
jobs=$(tarmino_jobs) || exit 2
. tools/deps.sh
tarmino_install_deps

# Only the game: no test suites, benchmarks or examples to configure or build.
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARMINO_BUILD_TESTS=OFF -DTARMINO_BUILD_BENCH=OFF -DTARMINO_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-play --target dunewalker -j "$jobs"

xvfb() { xvfb-run -a -s "-noreset -screen 0 1024x768x24" "$@"; }

case "$mode" in
  --screenshot)
    mkdir -p docs
    shot="$root/docs/screenshot.png"
    shot2="$root/docs/screenshot-stage2.png"
    rm -f "$shot" "$shot2"
    # Frames are counted, not timed, so an unpaced run reaches stage 2 (which
    # this seed's autopilot plays from frame 9657) in seconds.
    TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=dummy DUNEWALKER_SEED=7 DUNEWALKER_DEMO=1 DUNEWALKER_UNPACED=1 \
      DUNEWALKER_SHOTS="590:$shot,10250:$shot2" DUNEWALKER_END_AT=10252 xvfb build-play/dunewalker >/dev/null
    [ -s "$shot" ] && echo "wrote $shot"
    [ -s "$shot2" ] && echo "wrote $shot2"
    exit 0
    ;;
  --demo) export DUNEWALKER_DEMO=1 ;;
esac

if [ -z "${DISPLAY:-}" ]; then
  echo "no display: running under Xvfb (Esc cannot reach it; stop with Ctrl+C)"
  export TARMINO_NO_DIALOGS=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  exec xvfb-run -a -s "-noreset -screen 0 1024x768x24" build-play/dunewalker
fi
exec build-play/dunewalker
