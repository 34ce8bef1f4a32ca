#!/usr/bin/env bash
# The control panel of the Windows program under Wine: started with no
# arguments it opens its window titled "Varnholt CLI - Панель управления" and
# prints nothing; a screenshot goes to build/windows/control-panel.png; closing
# the window ends the process with status 0. varnholt.com with no arguments
# opens the same window and returns at once with status 0, leaving the
# console free. Needs the environment of wine_env.sh; called by test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
title="Varnholt CLI - Панель управления"
shot=$root/build/windows/control-panel.png

work=$(mktemp -d)
panel_pid=
cleanup() {
  if [[ -n $panel_pid ]] && kill -0 "$panel_pid" 2>/dev/null; then
    kill "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
wine "$root/build/windows/test/cli/varnholt.exe" >"$work/out" 2>/dev/null &
panel_pid=$!

window=
for ((i = 0; i < 300; i++)); do
  window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $window ]]; then
  echo "FAIL: no window titled \"$title\"; the program printed: $(cat "$work/out")" >&2
  exit 1
fi
sleep 2  # a few frames drawn
xdotool getwindowgeometry "$window"
import -window root "$shot"
echo "Screenshot: $shot"

# Closing the window ends the loop and the process.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" alt+F4 2>/dev/null  # Xvfb without a window manager grumbles about focus
status=
for ((i = 0; i < 100; i++)); do
  if ! kill -0 "$panel_pid" 2>/dev/null; then
    status=0
    wait "$panel_pid" || status=$?
    panel_pid=
    break
  fi
  sleep 0.1
done
if [[ -z $status ]]; then
  echo "FAIL: the process did not end after its window was closed" >&2
  exit 1
fi
[[ $status -eq 0 ]] || { echo "FAIL: exit status $status" >&2; exit 1; }
[[ ! -s $work/out ]] || { echo "FAIL: the control panel printed: $(cat "$work/out")" >&2; exit 1; }
echo "Windows control panel: opened, drawn and closed"

# The console launcher without arguments: it ends first, the window stays.
status=0
wine "$root/build/windows/test/cli/varnholt.com" </dev/null >"$work/out" 2>/dev/null || status=$?
[[ $status -eq 0 ]] || { echo "FAIL: varnholt.com without arguments: exit status $status" >&2; exit 1; }
[[ ! -s $work/out ]] || { echo "FAIL: varnholt.com without arguments printed: $(cat "$work/out")" >&2; exit 1; }
window=
for ((i = 0; i < 300; i++)); do
  window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "FAIL: varnholt.com without arguments opened no window" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" alt+F4 2>/dev/null
for ((i = 0; i < 100; i++)); do
  xdotool search --name "^${title}\$" >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --name "^${title}\$" >/dev/null 2>&1; then
  echo "FAIL: the window that varnholt.com opened did not close" >&2
  exit 1
fi
echo "Windows console launcher: returned at once, its window opened and closed"
