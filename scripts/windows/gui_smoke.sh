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
# control-panel-tooltip.png). A token and an output name with Ґ € 中 and emoji
# beyond U+FFFF, pasted through the clipboard: token.txt holds the token's
# bytes, and a run against the local fake lookup service writes the result
# under the very name (control-panel-fields.png, control-panel-done.png).
# Closing the window ends the process with status 0. Where the host's Mesa,
# which Wine's OpenGL goes through, offers no OpenGL 3, the window opens all
# the same, drawn with OpenGL 2 (control-panel-opengl2.png). varnholt.com with
# no arguments opens the same window and returns at once with status 0,
# leaving the console free. Needs the environment of wine_env.sh; called by
# test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
title="Varnholt CLI - Панель управления"
shot=$root/build/windows/control-panel.png

work=$(mktemp -d)
panel_pid=
paster=
fake_service_pid=
cleanup() {
  stop_process "$panel_pid"
  stop_process "$paster"
  stop_process "$fake_service_pid"
  rm -rf "$work"
}
source scripts/fake_service.sh
trap cleanup EXIT
start_fake_service "$root/build/windows/host/tools/fake_service/fake_lookup_service" \
  "${VARNHOLT_WINDOWS_TEST_PORT:-18453}" "$root/build/windows/fake-service" "$work/service.log"

# paste <window> <text>: pastes text with ctrl+v into the window's focused
# field, through the X clipboard that Wine shares (xdotool types characters
# outside the keyboard's layout unreliably).
paste() {
  stop_process "$paster"
  printf '%s' "$2" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  paster=$!
  sleep 0.3
  xdotool key --window "$1" ctrl+v
  sleep 0.5
}
# click <window> <x> <y>: a click at a place of the panel (600x450 at scale 1).
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) sleep 0.2 click 1 sleep 0.5
}

# wait_window <title> [<pid>]: the id of a window with exactly that title,
# waited for up to 30 s (while the process pid, when given, lives); empty
# when none came.
wait_window() {
  local id= i
  for ((i = 0; i < 300; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && break
    [[ -z ${2:-} ]] || kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "$id"
}

folder="$work/Ґанок € 中 🦊 — очень длинное имя рабочей папки"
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

# A token with characters beyond U+FFFF, pasted and saved with Enter:
# token.txt, in the working folder, holds its bytes exactly. Then the demo
# token, for the run.
odd_token="токен Ґ € 中 😀🦊"
click "$window" 300 64
paste "$window" "$odd_token"
xdotool key --window "$window" Return
sleep 1
[[ $(cat "$folder/token.txt" 2>/dev/null) == "$odd_token" ]] ||
  { echo "FAIL: token.txt holds '$(cat "$folder/token.txt" 2>/dev/null)'" >&2; exit 1; }
xdotool key --window "$window" Escape
sleep 0.5
click "$window" 300 64
xdotool key --window "$window" ctrl+a
paste "$window" "demo:token"
xdotool key --window "$window" Return
sleep 1
xdotool key --window "$window" Escape
sleep 0.5
[[ $(cat "$folder/token.txt") == demo:token ]] || { echo "FAIL: the demo token was not saved" >&2; exit 1; }

# The output's name pasted, and a run: the result is written under the very
# name (a file of other bytes, U+FFFD say, fails this).
output_name="итог Ґ € 中 😀🦊.csv"
click "$window" 300 128
xdotool key --window "$window" ctrl+a
paste "$window" "$output_name"
import -window root "${shot%.png}-fields.png"
click "$window" 300 393
for ((i = 0; i < 300; i++)); do
  [[ -s $folder/$output_name ]] && break
  sleep 0.1
done
sleep 1
import -window root "${shot%.png}-done.png"
if [[ ! -s $folder/$output_name ]]; then
  echo "FAIL: no \"$output_name\"; the folder holds: $(ls "$folder")" >&2
  exit 1
fi
[[ $(wc -l <"$folder/$output_name") -eq 2 ]] || { echo "FAIL: \"$output_name\" is not a header and one record" >&2; exit 1; }
xdotool key --window "$window" Escape
sleep 0.5
echo "Screenshots: ${shot%.png}-fields.png, ${shot%.png}-done.png"

# close_panel <what>: closing the window ends the loop and the process,
# with status 0 and nothing printed.
close_panel() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" alt+F4 2>/dev/null  # Xvfb without a window manager grumbles about focus
  local status= i
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$panel_pid" 2>/dev/null; then
      status=0
      wait "$panel_pid" || status=$?
      panel_pid=
      break
    fi
    sleep 0.1
  done
  [[ -n $status ]] || { echo "FAIL: $1: the process did not end after its window was closed" >&2; exit 1; }
  [[ $status -eq 0 ]] || { echo "FAIL: $1: exit status $status" >&2; exit 1; }
  [[ ! -s $work/out ]] || { echo "FAIL: $1: the control panel printed: $(cat "$work/out")" >&2; exit 1; }
}
close_panel "the control panel"
echo "Windows control panel: opened, drawn and closed"

# Where OpenGL 3 is missing (Windows without a graphics driver has only
# OpenGL 1.1): the window opens all the same and closes with status 0.
MESA_GL_VERSION_OVERRIDE=2.1 wine "$root/build/windows/test/cli/varnholt.exe" >"$work/out" 2>/dev/null &
panel_pid=$!
window=$(wait_window "$title" "$panel_pid")
[[ -n $window ]] || { echo "FAIL: no window with OpenGL 2.1 only; the program printed: $(cat "$work/out")" >&2; exit 1; }
sleep 2
import -window root "${shot%.png}-opengl2.png"
close_panel "with OpenGL 2.1 only"
echo "Windows control panel with OpenGL 2.1 only: opened and closed (${shot%.png}-opengl2.png)"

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
