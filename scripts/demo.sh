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

source scripts/fake_service.sh
service_log=$(mktemp)
trap 'kill $fake_service_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$service_log"' EXIT
start_fake_service build/dev/tools/fake_service/fake_lookup_service 18443 build/fake-service "$service_log"

mkdir -p build/demo
cd build/demo
"$root/build/dev/cli/varnholt" connect demo:token
"$root/build/dev/cli/varnholt" phones "$root/samples/numbers.csv" result.csv
echo
cat result.csv
