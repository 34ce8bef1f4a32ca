#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine test run need, skipping
# packages already present, and makes Debian's source packages reachable.
#
# The deb-src entry is derived from the machine's own apt source entry
# (ensure_deb_src in apt_packages.sh).
set -euo pipefail

packages=(
  cmake ninja-build pkg-config dpkg-dev
  g++-mingw-w64-x86-64-posix
  wine wine64
  xvfb x11-utils xdotool imagemagick xclip
  # the package, the programs' resources, and the end-to-end run's certificates and listener
  zip unzip icoutils openssl python3
  # the notices of the libraries the package carries (notices.sh)
  libcurl4 libglfw3 libutf8proc2 mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime
  fonts-dejavu-core fonts-dejavu-extra fonts-font-awesome
  # the fake lookup service the end-to-end run talks to, built for Linux
  g++ libcurl4-openssl-dev libutf8proc-dev libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
)

source "$(dirname "$0")/../apt_packages.sh"
ensure_deb_src
refresh=()
if ((deb_src_added)); then refresh=(--refresh); fi
install_packages "${refresh[@]}" --no-install-recommends -- "${packages[@]}"
