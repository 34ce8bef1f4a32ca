#!/usr/bin/env bash
# The control panel's costs under a virtual X server (Xvfb, software OpenGL):
# time from process start to the first frame on screen, beside the floor under
# it, and CPU use over 10 s idle and over 10 s in the busy look (the bar filled
# to a share, counts, the clock).
#
#   bench/gui_bench.sh <path/to/panel_demo> [<another panel_demo>...]
#
# panel_demo is the panel on the real chain with a stand-in trace
# (gui/panel_demo.cpp); its event loop is the real program's. The floor is
# bench/window_floor from the same build: a bare window with the same OpenGL
# context, cleared and shown. Each round starts, in turn, the floor, each
# demo given (another build, say, to compare with), and the first demo where
# Mesa offers no OpenGL 3 (MESA_GL_VERSION_OVERRIDE=2.1: ImGui's OpenGL 2
# renderer after a refused OpenGL 3 context), RUNS rounds (default 10), so
# that a drifting machine weighs on all alike. For each: the median, min and
# max of the time to the first frame and the median CPU time of the whole
# run (bench/measured.py), and the load average before and after. Xvfb is
# stopped by its PID on every way out.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
demos=()
for demo in "$@"; do demos+=("$(realpath "$demo")"); done
((${#demos[@]})) || { echo "usage: gui_bench.sh <panel_demo> [<another panel_demo>...]" >&2; exit 2; }
floor=$(realpath "$(dirname "${demos[0]}")/../bench/window_floor")
runs=${RUNS:-10}

pids=()
work=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=90
while [ -e /tmp/.X$display-lock ] || [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done
# -noreset: otherwise the server resets whenever its last client leaves,
# refusing the next program's connection for a moment.
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
cd "$work"

# The programs of a round: label, environment, command.
labels=("floor (bare window)")
commands=("$floor --started-at {started_at}")
environments=("")
for demo in "${demos[@]}"; do
  labels+=("$demo")
  commands+=("$demo --first-frame --started-at {started_at}")
  environments+=("")
done
labels+=("${demos[0]}, OpenGL 2.1 only")
commands+=("${demos[0]} --first-frame --started-at {started_at}")
environments+=("MESA_GL_VERSION_OVERRIDE=2.1")

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 0; round < runs; round++)); do
  for i in "${!labels[@]}"; do
    # shellcheck disable=SC2086 # the command's words
    said=$(env ${environments[i]} python3 "$here/measured.py" "$work/report" ${commands[i]})
    awk '/^first frame after/ {printf "%d\n", $4}' <<<"$said" >>"$work/first-$i"
    awk '{printf "%d\n", $2 * 1000}' "$work/report" >>"$work/cpu-$i"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# median <file>, min, max of its numbers
stats() { sort -n "$1" | awk '{v[NR] = $1} END {printf "%d %d %d\n", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
for i in "${!labels[@]}"; do
  read -r median least most < <(stats "$work/first-$i")
  read -r cpu _ _ < <(stats "$work/cpu-$i")
  echo "${labels[i]}: first frame median $median ms (min $least, max $most); CPU of the run median $cpu ms ($runs runs)"
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu_share <label> <demo args...>: CPU time over 10 s as a share of one core.
cpu_share() {
  local label=$1; shift
  "${demos[0]}" "$@" >/dev/null &
  local pid=$!
  pids+=($pid)
  sleep 2  # past start-up and the settling frames
  local before=$(cpu_ticks "$pid")
  sleep 10
  local after=$(cpu_ticks "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v d=$((after - before)) -v t="$ticks" -v l="$label" \
    'BEGIN { printf "%s: %.1f %% of one core over 10 s (%d ticks of 1/%d s)\n", l, d * 100 / (t * 10), d, t }'
}
cpu_share "CPU idle"
cpu_share "CPU busy" --busy
