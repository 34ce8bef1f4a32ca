#!/usr/bin/env bash
# The control panel of the Windows program under Wine: started with no
# arguments it opens its window titled "Varnholt CLI - Панель управления" and
# prints nothing; a screenshot goes to build/windows/control-panel.png. Then
# the keyboard: three Tabs reach "Открыть" (control-panel-focus.png) and Space
# opens the system's file dialog, which starts in the working folder (named
# "Ґанок € 中 — …" here) with the filter for lists of numbers
# (file-dialog.png); a file chosen there shows in the input field with the
# characters the panel's own fonts lack drawn from the system's, its path's
# end in view and the whole in a tooltip (control-panel-input.png,
# control-panel-tooltip.png). Closing the window ends the process with
# status 0. varnholt.com with no arguments opens the same window and returns
# at once with status 0, leaving the console free. Needs the environment of
# wine_env.sh; called by test.sh.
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

# wait_window <title> [<pid>]: the id of a window with exactly that title,
# waited for up to 30 s (while the process pid, when given, lives); empty
# when none came.
wait_window() {
  local id= i
  for ((i = 0; i < 300; i++)); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && break
    [[ -z ${2:-} ]] || kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "$id"
}

folder="$work/Ґанок € 中 — очень длинное имя рабочей папки"
mkdir -p "$folder"
printf '+79001112233\n' >"$folder/numbers.txt"
cd "$folder"
wine "$root/build/windows/test/cli/varnholt.exe" >"$work/out" 2>/dev/null &
panel_pid=$!

window=$(wait_window "$title" "$panel_pid")
if [[ -z $window ]]; then
  echo "FAIL: no window titled \"$title\"; the program printed: $(cat "$work/out")" >&2
  exit 1
fi
sleep 2  # a few frames drawn
xdotool getwindowgeometry "$window"
import -window root "$shot"
echo "Screenshot: $shot"

# The keyboard and the file dialog (modal: the panel waits while it is open).
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Tab sleep 0.3 key --window "$window" Tab sleep 0.3 key --window "$window" Tab
sleep 0.7
import -window root "${shot%.png}-focus.png"
xdotool key --window "$window" space
chooser=$(wait_window "Выберите входной файл")
[[ -n $chooser ]] || { echo "FAIL: Space on the focused open button opened no file dialog" >&2; exit 1; }
sleep 2
import -window root "$root/build/windows/file-dialog.png"
# The file's name into the dialog's name field, which has the focus.
xdotool windowactivate --sync "$chooser" 2>/dev/null || true
xdotool type --window "$chooser" --delay 50 numbers.txt
xdotool key --window "$chooser" Return
for ((i = 0; i < 100; i++)); do
  xdotool search --name "^Выберите входной файл\$" >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 1
import -window root "${shot%.png}-input.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 300)) $((Y + 96))
sleep 1
import -window root "${shot%.png}-tooltip.png"
echo "Screenshots: ${shot%.png}-focus.png, file-dialog.png, ${shot%.png}-input.png, ${shot%.png}-tooltip.png"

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
window=$(wait_window "$title")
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
