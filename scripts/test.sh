#!/usr/bin/env bash
# Checks the code's layout, then builds and runs every test: the unit and
# end-to-end suites with GCC, again under AddressSanitizer +
# UndefinedBehaviorSanitizer, a warning-free Clang build with its suite, the
# fuzzers for a short while, the control panel in a real window under Xvfb,
# the release build's Debian package, and the Windows program under Wine.
# Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

echo "=== the code's layout"
bash scripts/check_format.sh

for preset in dev asan clang; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
done

echo "=== fuzzers, briefly"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash scripts/fuzz.sh

echo "=== control panel under Xvfb"
bash scripts/gui_smoke.sh build/dev/cli/varnholt

echo "=== the Debian package"
bash packaging/deb_test.sh

echo "=== the Windows program under Wine"
bash scripts/windows/test.sh
