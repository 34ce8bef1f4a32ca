# Sourced by the scripts that install Debian packages.
#
#   install_packages [--refresh] [apt-get install option...] -- package...
#
# installs the packages that are not installed yet, after an apt-get update;
# --refresh updates the package lists even when nothing is missing (after a new
# apt source entry). Does nothing when everything is present.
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
