# Sourced by the scripts that need the local fake lookup service, and by
# those that stop helpers of their own (stop_process).
#
#   start_fake_service <fake_lookup_service> <port> <ca dir> <log> [more options...]
#
# starts it in the background with the demo token "demo:token", waits until it
# says "ready" and leaves its PID in fake_service_pid. The caller stops it.
start_fake_service() {
  local binary=$1 port=$2 dir=$3 log=$4
  shift 4
  mkdir -p "$dir"
  "$binary" --port "$port" --dir "$dir" --token demo:token "$@" >"$log" 2>&1 &
  fake_service_pid=$!
  # A prepared answer of gigabytes takes a while to load.
  local deadline=$((SECONDS + ${FAKE_SERVICE_START_SECONDS:-20}))
  until grep -q '^ready$' "$log" 2>/dev/null; do
    if ! kill -0 "$fake_service_pid" 2>/dev/null || ((SECONDS > deadline)); then
      echo "the fake lookup service did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
}

# stop_process <pid>: ends a helper a script started (the fake service, a
# listener, a window), if it still runs; nothing when pid is empty.
stop_process() {
  if [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
