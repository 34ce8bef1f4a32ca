#!/usr/bin/env bash
# The Windows program: installs what it needs, cross-builds build/windows/varnholt.exe,
# its console launcher varnholt.com, the package varnholt-windows-x64.zip and
# the tests with mingw-w64, and runs them under Wine on a virtual display: the
# unit tests, the command line end to end, the control panel window and the
# package.
# The libraries and the Wine prefix are cached outside the checkout (wine_env.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS

bash scripts/windows/install.sh
bash scripts/windows/build.sh

source scripts/windows/wine_env.sh
# Xvfb and the wineserver stop on every way out, failures included.
trap wine_env_stop EXIT
trap 'exit 130' INT TERM
wine_env_start "$windows_cache"

echo "=== Windows: unit tests under Wine"
ctest --test-dir build/windows/test --output-on-failure -j"${VARNHOLT_JOBS:-2}" --timeout 120

echo "=== Windows: command line under Wine"
bash scripts/windows/e2e.sh

echo "=== Windows: control panel under Wine"
bash scripts/windows/gui_smoke.sh

echo "=== Windows: the package under Wine"
bash scripts/windows/package_test.sh

echo "=== Windows: all passed in $((SECONDS - started)) s; the package is build/windows/varnholt-windows-x64.zip"
