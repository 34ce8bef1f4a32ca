#!/usr/bin/env bash
# The main job, end to end, on this machine: starts the bundled fake lookup
# service, builds the program against it, stores a demo token, traces the
# sample list and shows the result file. Everything it makes stays in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/bootstrap.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target varnholt fake_lookup_service

service_log=$(mktemp)
build/dev/tools/fake_service/fake_lookup_service --port 18443 --dir build/fake-service --token demo:token \
  >"$service_log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true; wait $service 2>/dev/null || true; rm -f "$service_log"' EXIT
for _ in $(seq 100); do
  grep -q ready "$service_log" && break
  kill -0 $service 2>/dev/null || { cat "$service_log"; exit 1; }
  sleep 0.1
done

mkdir -p build/demo
cd build/demo
"$root/build/dev/cli/varnholt" connect demo:token
"$root/build/dev/cli/varnholt" phones "$root/samples/numbers.csv" result.csv
echo
cat result.csv
