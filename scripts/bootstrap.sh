#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking
# need, and fetches Dear ImGui's source package, which the build compiles
# (scripts/imgui_source.sh). Skips what is already there, so a second run
# costs nothing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang pkg-config
  libcurl4-openssl-dev libutf8proc-dev libglfw3-dev libgl-dev libx11-dev libxrandr-dev libpng-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-font-awesome
  # the code's one style (scripts/check_format.sh)
  clang-format-14
  # tests, fuzzing, benchmarks
  googletest libgtest-dev libbenchmark-dev libclang-rt-14-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  nghttp2-server curl python3
  # a service that vanishes mid-answer, in a network namespace of its own
  iproute2 iptables
  nlohmann-json3-dev libsimdjson-dev
  # the Debian package and its checks (lintian; the manual page read as man
  # reads it; dpkg-dev also unpacks Dear ImGui's source package)
  dpkg-dev desktop-file-utils lintian man-db groff-base
  # the control panel under a virtual display, and its file dialog
  xvfb xauth xdotool zenity imagemagick dbus dbus-x11 x11-utils xclip
  # the system's fonts that the panel takes the characters its own fonts lack from
  # (and Symbola, whose outlines draw emoji that colour-only fonts keep from the panel)
  libfontconfig-dev fonts-noto-core fonts-noto-cjk fonts-symbola
)

source "$(dirname "$0")/apt_packages.sh"
ensure_deb_src
refresh=()
if ((deb_src_added)); then refresh=(--refresh); fi
install_packages "${refresh[@]}" -- "${packages[@]}"
bash "$(dirname "$0")/imgui_source.sh" --fetch >/dev/null
