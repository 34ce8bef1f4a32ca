#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking
# need. Skips what is already installed, so a second run costs nothing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang pkg-config
  libcurl4-openssl-dev libutf8proc-dev libglfw3-dev libimgui-dev libgl-dev libx11-dev libxrandr-dev libpng-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-font-awesome
  # the code's one style (scripts/check_format.sh)
  clang-format-14
  # tests, fuzzing, benchmarks
  googletest libgtest-dev libbenchmark-dev libclang-rt-14-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  nghttp2-server curl python3
  nlohmann-json3-dev libsimdjson-dev
  # the Debian package and its checks (lintian; the manual page read as man reads it)
  dpkg-dev desktop-file-utils lintian man-db groff-base
  # the control panel under a virtual display, and its file dialog
  xvfb xauth xdotool zenity imagemagick dbus dbus-x11 x11-utils xclip
  # the system's fonts that the panel takes the characters its own fonts lack from
  libfontconfig-dev fonts-noto-core fonts-noto-cjk
)

source "$(dirname "$0")/apt_packages.sh"
install_packages -- "${packages[@]}"
