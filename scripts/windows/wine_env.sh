# Sourced by the Windows test scripts: a virtual display and one persistent
# wineserver, so that each Windows process starts in a tenth of a second.
#
#   wine_env_start     starts Xvfb and the wineserver, exports DISPLAY and WINE*
#   wine_env_stop      stops both by their own process ids (safe to call twice)
#
# The Wine prefix lives in the dependency cache; a new Wine version makes a new one.
#
# windows_cache: where the cross-built libraries and the Wine prefix are kept.
# Outside the checkout, so that every clone on this machine (CI's too) reuses
# them; what is missing there is built again.
windows_cache="${HOME:-/root}/.cache/varnholt-windows"

wine_env_start() {
  local cache=$1
  wine_env_dir=$(mktemp -d)
  export WINEDEBUG=-all
  export WINEARCH=win64
  # Under LANG=C Wine turns non-ASCII arguments into question marks.
  export LC_ALL=C.UTF-8
  # No Mono or Gecko downloads: the program needs neither.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEPREFIX=$cache/wine-prefix-$(wine --version | tr -c 'a-zA-Z0-9.' '-' | sed 's/-*$//')

  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$wine_env_dir/display" >/dev/null 2>&1 &
  wine_env_xvfb_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $wine_env_dir/display ]] && break
    kill -0 "$wine_env_xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  export DISPLAY=:$(head -n1 "$wine_env_dir/display")

  mkdir -p "$WINEPREFIX"
  wineserver -f -p >/dev/null 2>&1 &
  wine_env_wineserver_pid=$!
  local started=$SECONDS
  # Creates the prefix on the first run; afterwards only starts its services.
  wineboot >/dev/null 2>&1
  echo "Wine ready on display $DISPLAY in $((SECONDS - started)) s (prefix $WINEPREFIX)" >&2
}

wine_env_stop() {
  if [[ -n ${wine_env_wineserver_pid:-} ]]; then
    # Ends this prefix's Windows processes (services, explorer, leftovers of a
    # failed test), which would outlive a server that is merely killed.
    wineserver -k >/dev/null 2>&1 || true
    kill "$wine_env_wineserver_pid" 2>/dev/null || true
    wait "$wine_env_wineserver_pid" 2>/dev/null || true
    wine_env_wineserver_pid=
  fi
  if [[ -n ${wine_env_xvfb_pid:-} ]]; then
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wait "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=
  fi
  [[ -n ${wine_env_dir:-} ]] && rm -rf "$wine_env_dir"
  wine_env_dir=
}
