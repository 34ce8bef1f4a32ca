#!/usr/bin/env bash
# The control panel's costs under a virtual X server (Xvfb, software OpenGL):
# time from process start to the first frame on screen, and CPU use over 10 s
# idle and over 10 s in the busy look (the bar filled to a share, counts, the clock).
#
#   bench/gui_bench.sh <path/to/panel_demo>
#
# panel_demo is the panel on the real chain with a stand-in trace
# (gui/panel_demo.cpp); its event loop is the real program's. Xvfb is stopped by its PID on every way out.
set -euo pipefail
demo=$(realpath "${1:?usage: gui_bench.sh <panel_demo>}")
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

# Start to first frame: the demo reports when its first frame is on screen,
# measured from the moment before it was started; it then closes its window,
# and the whole run (teardown included) is timed as well.
first=()
whole=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  said=$("$demo" --first-frame --started-at "$start")
  end=$(date +%s%N)
  first+=($(awk '/^first frame after/ {printf "%d", $4}' <<<"$said"))
  whole+=($(((end - start) / 1000000)))
done
# summary <label> <values...>: median, min and max
summary() {
  local label=$1; shift
  local sorted=($(printf '%s\n' "$@" | sort -n))
  echo "$label: median ${sorted[$((${#sorted[@]} / 2))]} ms, min ${sorted[0]} ms, max ${sorted[$((${#sorted[@]} - 1))]} ms ($runs runs)"
}
summary "start to first frame" "${first[@]}"
summary "start to exit after the first frame" "${whole[@]}"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu_share <label> <demo args...>: CPU time over 10 s as a share of one core.
cpu_share() {
  local label=$1; shift
  "$demo" "$@" >/dev/null &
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
