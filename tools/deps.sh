#!/usr/bin/env bash
# Installs with apt-get what the build, the tests and the game need and the
# machine lacks. Sourced by test.sh and play.sh; quiet when all is there.
tarmino_install_deps() {
  local pkgs=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libbenchmark-dev
    libsdl2-dev
    libsdl2-mixer-dev  # benchmark only: the baseline beside the runtime's music decoder
    libpng-dev libjpeg62-turbo-dev zlib1g-dev liblzo2-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libgl-dev libgl1-mesa-dri
    xvfb xauth x11-xserver-utils x11-utils xdotool
    xfonts-base  # tests only: the X core fonts, so Xvfb opens message boxes as a desktop's server does
    lame clang libclang-rt-14-dev strace
    libglm-dev  # tests only: the matrix oracle of the 3D tests
    python3     # tests only: the HTTP tests' server
    ffmpeg      # tests only: makes the video tests' clips of layouts the libraries' encoders do not give
    iproute2    # tests only: tc, which shapes the network tests' links to a rate
  )
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
