#!/usr/bin/env bash
# Smoke test of the control panel in a real window: the real program on a
# virtual X server, driven with xdotool, against the local fake lookup service.
#
#   scripts/gui_smoke.sh <path/to/varnholt> [path/to/fake_lookup_service]
#
# Run it from the repository root after building a preset whose requests go to
# the fake service (dev, asan or clang): the program trusts the CA that the
# service writes to build/fake-service. Screenshots (idle look, the keyboard's
# focus, the command select with Enter, the focus after Escape and after a
# dialog, busy look, the file chooser and the form behind it, the input path
# and its tooltip, the fields with characters beyond U+FFFF, the outcome
# dialog and "Скопировано", a stopped run, the token file refused as the
# input, the busy look with counts in both phases and the stop button from
# panel_demo, and panel_demo drawn with OpenGL 3 and with OpenGL 2) go to
# <build dir>/gui-smoke/. Everything the script starts is stopped by its PID
# on every way out.
#
# Needs: xvfb, xdotool, zenity, imagemagick, dbus (dbus-run-session), python3,
# xclip, the Noto fonts.
set -euo pipefail

program=$(realpath "${1:?usage: gui_smoke.sh <varnholt> [fake_lookup_service]}")
build_dir=$(dirname "$(dirname "$program")")
fake=$(realpath "${2:-$build_dir/tools/fake_service/fake_lookup_service}")
repo=$(pwd)
shots="$build_dir/gui-smoke"
mkdir -p "$shots"
rm -f "$shots"/*.png

pids=()
work=$(mktemp -d)
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then echo "gui smoke: FAILED (screenshots so far in $shots)"; fi
  exit "$status"
}
trap cleanup EXIT
fail() { echo "gui smoke: $*" >&2; DISPLAY=:$display import -window root "$shots/failure.png" 2>/dev/null || true; exit 1; }
# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# A free display number: no lock file and no socket.
display=90
while [ -e /tmp/.X$display-lock ] || [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done
# -noreset: otherwise the server resets whenever its last client leaves,
# refusing the next program's connection for a moment.
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -e "/tmp/.X11-unix/X$display" || fail "Xvfb did not start"
export DISPLAY=":$display"

# The fake lookup service, slow enough that the busy look can be photographed.
mkdir -p "$repo/build/fake-service"
"$fake" --port 18443 --dir "$repo/build/fake-service" --token demo:token --mode slow:8000 >"$work/fake.log" 2>&1 &
fake_pid=$!
pids+=($fake_pid)
wait_for 15 grep -q ready "$work/fake.log" || fail "fake service not ready: $(cat "$work/fake.log")"

# The list lives in a folder whose name needs glyphs from the system's fonts
# (Ukrainian, the euro sign, CJK, an emoji beyond U+FFFF) and is too long for
# the input field; the file's name has an emoji that DejaVu draws.
input_folder="$work/Ґанок € 中 🦊 — очень длинное имя папки со списками номеров"
mkdir -p "$input_folder"
input="$input_folder/номера 😀.txt"
# The output's name and a token with the same characters: every field keeps
# them byte for byte.
output_name="итог Ґ € 中 😀🦊.csv"
odd_token="токен Ґ € 中 😀🦊"
printf '+79001112233\n+79004445566\n+79007778899\n' >"$input"
cd "$work"
dbus-run-session -- "$program" >"$work/program.out" 2>"$work/program.err" &
session=$!
pids+=($session)

window=""
find_window() { window=$(xdotool search --name 'Varnholt CLI - Панель управления' | head -n1); [ -n "$window" ]; }
wait_for 20 find_window || fail "the window did not appear"
xdotool windowmove "$window" 0 0
sleep 1
# click <x> <y>: a click at a place of the panel (600x450 at scale 1).
click() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.1 click 1 sleep 0.3; }
import -window root "$shots/idle.png"

# x11 <action> <window> [<other window>]: what xdotool cannot do, through
# Xlib (Xvfb has no window manager to ask):
#   close <w>        asks w to close, as a window manager would (WM_DELETE_WINDOW),
#                    and prints when it did (nanoseconds since the epoch)
#   lower <w>        puts w at the bottom of the stack
#   above <w> <o>    succeeds when w is stacked above o
#   transient <w> <o>  succeeds when w is a transient (a dialog) of o
x11() {
  python3 - "$@" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
display = x11.XOpenDisplay(None)
action, window = sys.argv[1], int(sys.argv[2])
if action == "close":
    event = ClientMessage(type=33, window=window, format=32,
                          message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    import time
    print(time.time_ns())  # when the request left, not when Python started
elif action == "lower":
    x11.XLowerWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XLowerWindow(display, window)
elif action == "above":
    root_return, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root_return), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(count))
    stack = [children[i] for i in range(count.value)]  # bottom to top
    sys.exit(0 if stack.index(window) > stack.index(int(sys.argv[3])) else 1)
elif action == "transient":
    owner = ctypes.c_ulong()
    x11.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
    found = x11.XGetTransientForHint(display, window, ctypes.byref(owner))
    sys.exit(0 if found and owner.value == int(sys.argv[3]) else 1)
x11.XFlush(display)
PY
}
close_window() { x11 close "$window"; }
# paste <text>: pastes text with ctrl+v where the keyboard's focus is (xdotool
# types characters outside the keyboard's layout unreliably); xclip serves
# the clipboard until the next paste or copy.
paster=""
paste() {
  [ -z "$paster" ] || kill "$paster" 2>/dev/null || true
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  paster=$!
  pids+=($paster)
  sleep 0.3
  xdotool key ctrl+v
  sleep 0.3
}

# A token with characters beyond U+FFFF, pasted and saved with Enter:
# token.txt holds its bytes exactly.
click 300 64
paste "$odd_token"
xdotool key Return
sleep 0.7
[ "$(cat "$work/token.txt")" = "$odd_token" ] || fail "token.txt holds '$(cat "$work/token.txt" 2>/dev/null)'"
xdotool key Escape
sleep 0.5

# Token: type it (after ctrl+A and Backspace) with 32 characters too many,
# take them back with quick Backspace taps (each pressed and released at once,
# a millisecond apart, so that many fall between two frames: none may be
# lost) and save at once with Enter (which must wait behind them); check the
# file, close the success dialog with Escape.
click 300 64
xdotool key ctrl+a BackSpace
xdotool type --delay 30 "demo:token$(printf 'X%.0s' $(seq 32))"
xdotool key --delay 1 $(printf 'BackSpace %.0s' $(seq 32)) Return
sleep 0.7
import -window root "$shots/token-saved-dialog.png"
[ "$(cat "$work/token.txt")" = "demo:token" ] && [ "$(stat -c %s "$work/token.txt")" -eq 10 ] ||
  fail "token.txt holds '$(cat "$work/token.txt" 2>/dev/null)'"
xdotool key Escape
sleep 0.5

# The keyboard's focus is shown: after a click on no control, three Tabs
# reach the open button.
click 300 250
xdotool key Tab sleep 0.2 key Tab sleep 0.2 key Tab
sleep 0.5
import -window root "$shots/focus-on-open.png"

# Input file through the real zenity chooser, opened with Space on the
# focused open button: it starts in the working folder, lists of numbers
# its first filter. Then ctrl+L, the path, Enter.
xdotool key space
chooser=""
find_chooser() { chooser=$(xdotool search --name 'Выберите входной файл' | head -n1); [ -n "$chooser" ]; }
wait_for 20 find_chooser || fail "the file chooser did not appear"
sleep 1.5
import -window root "$shots/file-chooser.png"
chooser_args=$(ps -o args= -C zenity)
[[ $chooser_args == *"--filename=$work/ "* ]] || fail "the chooser does not start in the working folder: $chooser_args"
[[ $chooser_args == *"--file-filter=Списки номеров (*.csv, *.txt) | *.[cC][sS][vV] *.[tT][xX][tT] --file-filter=Все файлы | *"* ]] ||
  fail "the chooser's filters: $chooser_args"
# The chooser is the panel's dialog, and a second click on the open button
# brings it back when it has gone behind the panel.
x11 transient "$chooser" "$window" || fail "the chooser is not attached to the panel"
x11 lower "$chooser"
sleep 0.3
x11 above "$chooser" "$window" && fail "the chooser could not be put behind the panel"
import -window root "$shots/form-while-choosing.png"  # inert but for the open button
click 536 96
wait_for 5 x11 above "$chooser" "$window" || fail "a second click on the open button did not bring the chooser forward"
# The path is pasted.
xdotool windowfocus --sync "$chooser" key ctrl+l
sleep 0.3
xdotool key ctrl+a
paste "$input"
sleep 0.2
xdotool key Return
wait_for 10 bash -c "! xdotool search --name 'Выберите входной файл'" || fail "the chooser did not close"
sleep 0.7
# A path too long for its field shows its end (the file's name), every
# character drawn from the system's fonts where the panel's own lack it, and
# the whole path in a tooltip.
import -window root "$shots/input-path.png"
xdotool mousemove --window "$window" 300 96
sleep 0.7
import -window root "$shots/input-path-tooltip.png"
xdotool mousemove --window "$window" 300 250

# The output's name pasted in place of "output.csv".
click 300 128
xdotool key ctrl+a
paste "$output_name"
import -window root "$shots/fields.png"

# A stray Enter starts no paid run: on the command select it opens the list,
# in the open list it chooses and closes it, and the select keeps the focus
# ring, also after Escape. A run would rewrite token.txt at once.
token_written=$(stat -c %y "$work/token.txt")
click 300 250
xdotool key Tab sleep 0.1 key Tab sleep 0.1 key Tab sleep 0.1 key Tab sleep 0.1 key Tab
sleep 0.5
import -window root "$shots/select-focused.png"
xdotool key Return
sleep 0.7
import -window root "$shots/select-opened-by-enter.png"
xdotool key Down sleep 0.2 key Return
sleep 0.7
import -window root "$shots/select-chosen-by-enter.png"
xdotool key Escape
sleep 0.7
import -window root "$shots/focus-after-escape.png"
sleep 1
[ "$(stat -c %y "$work/token.txt")" = "$token_written" ] || fail "Enter on the command select started a run"
[ ! -e "$work/$output_name" ] || fail "Enter on the command select wrote $output_name"
# After a dialog the focus ring is back on the button that opened it:
# Shift+Tab to "Сохранить", Space, the dialog, Escape.
xdotool key shift+Tab sleep 0.1 key shift+Tab sleep 0.1 key shift+Tab sleep 0.1 key space
sleep 0.7
import -window root "$shots/focus-dialog-from-save.png"
xdotool key Escape
sleep 0.7
import -window root "$shots/focus-after-dialog.png"

# Run: the busy look while the service is slow, then the outcome, written
# under the very name typed (a file of other bytes, U+FFFD say, fails this).
click 300 393
sleep 1
import -window root "$shots/busy.png"
wait_for 30 test -s "$work/$output_name" || fail "no $output_name; the folder holds: $(ls "$work"); program said: $(cat "$work/program.out")"
sleep 1
import -window root "$shots/success-dialog.png"
# Its message reaches the clipboard with Ctrl+C (nothing selected: all of
# it), and the copy button says "Скопировано" for a moment, then no more.
xdotool key ctrl+c
sleep 0.4
import -window root "$shots/copied.png"
clipboard_holds() { [ "$(timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null)" = "$1" ]; }
wait_for 5 clipboard_holds "$(printf 'Результаты сохранены в:\n%s' "$output_name")" ||
  fail "the clipboard holds '$(timeout 5 xclip -o -selection clipboard -t UTF8_STRING)'"
sleep 1.5
import -window root "$shots/copied-gone.png"
# A selection (all of it, Ctrl+A) is what a middle click pastes: PRIMARY.
xdotool key ctrl+a
primary_holds() { [ "$(timeout 5 xclip -o -selection primary -t UTF8_STRING 2>/dev/null)" = "$1" ]; }
wait_for 5 primary_holds "$(printf 'Результаты сохранены в:\n%s' "$output_name")" ||
  fail "PRIMARY holds '$(timeout 5 xclip -o -selection primary -t UTF8_STRING)'"
import -window root "$shots/selected-all.png"
rows=$(wc -l <"$work/$output_name")
header_fields=$(head -n1 "$work/$output_name" | tr ',' '\n' | wc -l)
[ "$rows" -eq 4 ] || fail "$output_name has $rows lines, expected a header and 3 records"
[ "$header_fields" -eq 19 ] || fail "the header has $header_fields columns, expected 19"
xdotool keydown Return sleep 0.2 keyup Return
sleep 0.5
# The runs below write output.csv, which is there already.
cp "$work/$output_name" "$work/output.csv"
click 300 128
xdotool key ctrl+a
xdotool type output.csv

# A run stopped with its button, where the run button was, while records
# trickle in: the window stays, the job ends, the output keeps every byte,
# and the records that arrived are kept beside it.
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null || true
"$fake" --port 18443 --dir "$repo/build/fake-service" --token demo:token --mode trickle:1500 >"$work/fake.log" 2>&1 &
fake_pid=$!
pids+=($fake_pid)
wait_for 15 grep -q ready "$work/fake.log" || fail "fake service not ready: $(cat "$work/fake.log")"
cp "$work/output.csv" "$work/output.before"
click 300 393
sleep 2.5
import -window root "$shots/busy-before-stop.png"
click 300 393
sleep 1.5
import -window root "$shots/stopped.png"
find_window || fail "the window closed when the job was stopped"
cmp -s "$work/output.csv" "$work/output.before" || fail "the stopped job changed output.csv"
kept=$(($(wc -l <"$work/output.partial.csv" 2>/dev/null || echo 1) - 1))
[ "$kept" -ge 1 ] || fail "the stopped job kept no records in output.partial.csv"
cmp -s "$work/output.partial.csv" <(head -n $((kept + 1)) "$work/output.before") ||
  fail "output.partial.csv is not the first $kept rows of a complete result"
rm "$work/output.before"
cp "$work/output.partial.csv" "$work/output.partial.before"
xdotool key Escape  # a dialog that the job's end may show
sleep 0.5

# A second run into the same output, closed while the records trickle in:
# the transfer is aborted and the program ends within a second with status 0;
# the first run's result, the rows the stopped run kept and the token keep
# every byte, and no other file than the kept records (under the next name,
# output.partial-2.csv) is left behind.
cp "$work/output.csv" "$work/output.before"
cp "$work/token.txt" "$work/token.before"
click 300 393
sleep 1
import -window root "$shots/busy-before-close.png"
closed_at=$(close_window)
status=0
wait "$session" || status=$?
took_ms=$((($(date +%s%N) - closed_at) / 1000000))
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ "$took_ms" -le 1500 ] || fail "the program took $took_ms ms to end after the window closed"
sleep 8  # past the moment the service would have answered
cmp -s "$work/output.csv" "$work/output.before" || fail "the stopped job changed output.csv"
cmp -s "$work/token.txt" "$work/token.before" || fail "the stopped job changed token.txt"
cmp -s "$work/output.partial.csv" "$work/output.partial.before" || fail "the closed job changed output.partial.csv"
rm "$work/output.before" "$work/token.before" "$work/output.partial.before"
unexpected=$(ls -A "$work" | grep -v -x -e "$(basename "$input_folder")" -e "$output_name" -e output.csv -e output.partial.csv -e output.partial-2.csv -e token.txt -e '.*\.log' -e program.out -e program.err || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
# zenity's and GTK's warnings are not the program's: nothing on its standard
# error (dbus-run-session's own lines aside).
grep -v '^dbus-daemon' "$work/program.err" >"$work/program-err.unexpected" || true
[ ! -s "$work/program-err.unexpected" ] || fail "the program wrote to standard error: $(cat "$work/program-err.unexpected")"

# The token file chosen as the input, which the chooser's first filter lists
# beside the number lists: refused with the panel's own message before
# anything is sent (a listener in the service's place sees no connection).
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null || true
python3 "$repo/scripts/listener.py" 18443 >"$work/listener.log" 2>&1 &
pids+=($!)
wait_for 10 grep -qx ready "$work/listener.log" || fail "the listener did not start"
dbus-run-session -- "$program" >"$work/program.out" 2>"$work/program.err" &
session=$!
pids+=($session)
wait_for 20 find_window || fail "the window did not appear a second time"
xdotool windowmove "$window" 0 0
sleep 1
click 536 96
wait_for 20 find_chooser || fail "the file chooser did not appear a second time"
sleep 1.5
printf '%s' "$work/token.txt" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
paster=$!
pids+=($paster)
sleep 0.3
xdotool windowfocus --sync "$chooser" key ctrl+l sleep 0.3 key ctrl+a ctrl+v sleep 0.5 key Return
wait_for 10 bash -c "! xdotool search --name 'Выберите входной файл'" || fail "the chooser did not close"
kill "$paster" 2>/dev/null || true
sleep 0.7
click 300 393
sleep 1
import -window root "$shots/token-as-input.png"
xdotool key ctrl+c
wait_for 5 clipboard_holds "Входной файл — это файл токена доступа (token.txt), а не список номеров: $work/token.txt" ||
  fail "the token file as the input: the dialog says '$(timeout 5 xclip -o -selection clipboard -t UTF8_STRING)'"
! grep -q '^connection' "$work/listener.log" || fail "the token file as the input reached the network"
x11 close "$window" >/dev/null
wait "$session" || fail "the program ended with status $?"

# The busy look with counts, in both phases: panel_demo shows them as a
# live job's would be (numbers being sent; then all sent, records coming
# back, with the rate and the time).
demo="$build_dir/gui/panel_demo"
if [ -x "$demo" ]; then
  for phase in sending receiving; do
    "$demo" --busy "$phase" >"$work/demo.out" 2>&1 &
    demo_pid=$!
    pids+=($demo_pid)
    demo_window=""
    find_demo() { demo_window=$(xdotool search --onlyvisible --pid "$demo_pid" --name 'Varnholt CLI' | head -n1); [ -n "$demo_window" ]; }
    wait_for 20 find_demo || fail "the demo window did not appear"
    xdotool windowmove "$demo_window" 0 0
    sleep 2.5
    import -window root "$shots/busy-$phase.png"
    x11 close "$demo_window" >/dev/null
    wait "$demo_pid" || fail "panel_demo ended with status $?"
  done

  # The panel where Mesa offers no OpenGL 3, as Windows without a graphics
  # driver offers only OpenGL 1.1: drawn by ImGui's OpenGL 2 renderer, with
  # the same pixels as by the OpenGL 3 one.
  # demo_shot <png> [VARIABLE=value...]: a dialog over the form, photographed.
  demo_shot() {
    env "${@:2}" "$demo" --dialog "Ґ € 中 😀🦊 — OpenGL" >"$work/demo.out" 2>&1 &
    demo_pid=$!
    pids+=($demo_pid)
    wait_for 20 find_demo || fail "the demo window did not appear ($*)"
    xdotool windowmove "$demo_window" 0 0
    sleep 1.5
    import -window root "$shots/$1"
    x11 close "$demo_window" >/dev/null
    wait "$demo_pid" || fail "panel_demo ($*) ended with status $?: $(cat "$work/demo.out")"
    [ ! -s "$work/demo.out" ] || fail "panel_demo ($*) said: $(cat "$work/demo.out")"
  }
  demo_shot opengl3.png
  demo_shot opengl2.png MESA_GL_VERSION_OVERRIDE=2.1
  differing=$(compare -metric AE "$shots/opengl3.png" "$shots/opengl2.png" null: 2>&1 || true)
  [[ $differing =~ ^[0-9]+$ && $differing -le 200 ]] ||
    fail "the OpenGL 2 renderer draws otherwise: $differing pixels differ"
fi
echo "gui smoke: OK (screenshots in $shots)"
