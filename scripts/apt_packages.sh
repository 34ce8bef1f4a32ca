# Sourced by the scripts that install Debian packages.
#
#   install_packages [--refresh] [apt-get install option...] -- package...
#
# installs the packages that are not installed yet, after an apt-get update;
# --refresh updates the package lists even when nothing is missing (after a new
# apt source entry). Does nothing when everything is present.
#
#   ensure_deb_src
#
# makes Debian's source packages reachable for apt-get source: when no deb-src
# entry exists, adds one derived from the machine's own apt source entry (same
# archives and keys, only for sources), so the repository never names a
# mirror. Sets deb_src_added=1 when it added one (the package lists then need
# a refresh).
install_packages() {
  local refresh=0 options=() missing=() package sudo=""
  while [[ $1 != -- ]]; do
    if [[ $1 == --refresh ]]; then refresh=1; else options+=("$1"); fi
    shift
  done
  shift
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  if ((refresh || ${#missing[@]})); then
    $sudo apt-get update -qq
  fi
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
  fi
}

ensure_deb_src() {
  local sudo="" source_list=/etc/apt/sources.list.d/varnholt-deb-src.sources origin
  deb_src_added=0
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  if [[ -f $source_list ]] || grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  origin=/etc/apt/sources.list.d/debian.sources
  if [[ -f $origin ]]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$origin" | $sudo tee "$source_list" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    source_list=/etc/apt/sources.list.d/varnholt-deb-src.list
    if [[ ! -f $source_list ]]; then
      grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' | $sudo tee "$source_list" >/dev/null
    fi
  else
    echo "No apt source entry found to derive a deb-src entry from" >&2
    return 1
  fi
  deb_src_added=1
}
