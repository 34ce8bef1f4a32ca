#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine test run need, skipping
# packages already present, and makes Debian's source packages reachable.
#
# The deb-src entry is derived from the machine's own apt source entry, so the
# repository never names a mirror: whatever archive the machine already uses
# serves the sources too.
set -euo pipefail

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

packages=(
  cmake ninja-build pkg-config dpkg-dev
  g++-mingw-w64-x86-64-posix
  wine wine64
  xvfb x11-utils xdotool imagemagick
  # the package, the programs' resources, and the end-to-end run's certificates and listener
  zip unzip icoutils openssl python3
  fonts-dejavu-core fonts-dejavu-extra fonts-font-awesome
  # the fake lookup service the end-to-end run talks to, built for Linux
  g++ libcurl4-openssl-dev libutf8proc-dev libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
)

need_update=0
source_list=/etc/apt/sources.list.d/varnholt-deb-src.sources
if [[ ! -f $source_list ]] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  origin=/etc/apt/sources.list.d/debian.sources
  if [[ -f $origin ]]; then
    # Same stanzas, same archives and keys, only for sources.
    sed -E 's/^Types:.*/Types: deb-src/' "$origin" | $sudo tee "$source_list" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    source_list=/etc/apt/sources.list.d/varnholt-deb-src.list
    if [[ ! -f $source_list ]]; then
      grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' | $sudo tee "$source_list" >/dev/null
    fi
  else
    echo "No apt source entry found to derive a deb-src entry from" >&2
    exit 1
  fi
  need_update=1
fi

refresh=()
if ((need_update)); then refresh=(--refresh); fi
source "$(dirname "$0")/../apt_packages.sh"
install_packages "${refresh[@]}" --no-install-recommends -- "${packages[@]}"
