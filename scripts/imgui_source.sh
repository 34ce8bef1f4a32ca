#!/usr/bin/env bash
# Dear ImGui's source as Debian ships it, which the build compiles with 32-bit
# characters (gui/CMakeLists.txt): the source package apt offers now, fetched
# with apt-get source and unpacked once into a cache outside the checkout
# (~/.cache/varnholt-sources/<package>_<version>), which every clone on the
# machine and both the Linux and the Windows builds share.
#
#   scripts/imgui_source.sh          prints the unpacked tree; fails when it is not there
#   scripts/imgui_source.sh --fetch  fetches and unpacks it first when it is not there
#
# Needs a deb-src entry (ensure_deb_src in apt_packages.sh; the bootstrap and
# the Windows install add one) and dpkg-dev. Sources come only from the apt
# archive, which checks them against its signed index.
set -euo pipefail
cache="${HOME:-/root}/.cache/varnholt-sources"

# The version apt offers, read without downloading anything (in an empty
# folder: apt-get lists no file that it finds already downloaded).
empty=$(mktemp -d)
dsc=$(cd "$empty" && apt-get source --print-uris imgui 2>/dev/null | awk '$2 ~ /^imgui_.*\.dsc$/ {print $2}') || true
rmdir "$empty"
if [[ -z $dsc ]]; then
  echo "apt-get source finds no imgui: no deb-src entry or no package lists (run scripts/bootstrap.sh)" >&2
  exit 1
fi
tree=$cache/${dsc%.dsc}

if [[ ! -f $tree/imgui.h ]]; then
  if [[ ${1:-} != --fetch ]]; then
    echo "Dear ImGui's source is not unpacked at $tree: run scripts/bootstrap.sh" >&2
    exit 1
  fi
  mkdir -p "$cache/download"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! (cd "$cache/download" && apt-get source --download-only imgui) >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  # Unpacked aside and renamed into place, so that a build never sees half a
  # tree and two fetches at once do not collide.
  unpacked=$(mktemp -d "$cache/.unpack-XXXXXX")
  dpkg-source --no-check -x "$cache/download/$dsc" "$unpacked/tree" >"$log" 2>&1 || {
    cat "$log" >&2
    rm -rf "$unpacked"
    exit 1
  }
  mv -T "$unpacked/tree" "$tree" 2>/dev/null || true  # another fetch may have been first
  rm -rf "$unpacked"
  [[ -f $tree/imgui.h ]] || { echo "unpacking $dsc left no $tree/imgui.h" >&2; exit 1; }
fi
echo "$tree"
