#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (after scripts/windows/install.sh).
#
#   build/windows/varnholt.exe   the program as shipped: the real lookup service
#   build/windows/varnholt.com   its console launcher, for cmd.exe and PowerShell
#   build/windows/varnholt-windows-x64.zip
#                                both, with a short read-me in Russian and the
#                                notices of the libraries and fonts built in
#                                (notices.sh)
#   build/windows/test/          the unit tests, a varnholt.exe and varnholt.com
#                                that talk to the local fake service on
#                                https://localhost, and test tools
#   build/windows/host/          the fake lookup service itself, a Linux program
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${VARNHOLT_JOBS:-2}

prefix=$(bash scripts/windows/deps.sh)
bash scripts/imgui_source.sh --fetch >/dev/null

# A new prefix means new libraries or a new toolchain file, whose flags CMake
# keeps in each build folder's cache: those folders start afresh.
mkdir -p build/windows
if [[ -f build/windows/prefix && $(cat build/windows/prefix) != "$prefix" ]]; then
  rm -rf build/windows/release build/windows/test
fi
echo "$prefix" >build/windows/prefix

windows=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVARNHOLT_WINDOWS_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_WERROR=ON -DVARNHOLT_BENCH=OFF -DVARNHOLT_FUZZ=OFF -DVARNHOLT_GUI=ON)

echo "=== Windows: varnholt.exe and varnholt.com"
cmake -S . -B build/windows/release "${windows[@]}" -DVARNHOLT_TESTS=OFF >/dev/null
cmake --build build/windows/release --target varnholt varnholt_console -j"$jobs"
cp build/windows/release/cli/varnholt.exe build/windows/release/cli/varnholt.com build/windows/

echo "=== Windows: package"
# The read-me and the notices as Notepad reads them on every Windows: UTF-8
# with a byte-order mark, CRLF line ends.
source scripts/windows/notices.sh
package=build/windows/package
rm -rf "$package" build/windows/varnholt-windows-x64.zip
mkdir -p "$package/licenses"
cp build/windows/varnholt.exe build/windows/varnholt.com "$package/"
notepad_text scripts/windows/package-readme.txt >"$package/README.txt"
while IFS== read -r name copyright; do
  [[ -f $copyright ]] || {
    echo "$copyright is missing: run scripts/windows/install.sh" >&2
    exit 1
  }
  notepad_text "$copyright" >"$package/licenses/$name"
done < <(windows_notices)
(cd "$package" && zip -q -X -9 ../varnholt-windows-x64.zip varnholt.exe varnholt.com README.txt licenses/*)
rm -rf "$package"
echo "build/windows/varnholt-windows-x64.zip"

echo "=== Windows: tests"
# Wine's Schannel checks a CA file only for host names, so the fake service is
# reached as localhost; its CA file is named as Windows sees it (drive Z:).
cmake -S . -B build/windows/test "${windows[@]}" -DVARNHOLT_TESTS=ON \
  -DVARNHOLT_API_BASE="https://localhost:${VARNHOLT_WINDOWS_TEST_PORT:-18453}" \
  -DVARNHOLT_CA_FILE="Z:$root/build/windows/fake-service/ca.pem" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run" >/dev/null
cmake --build build/windows/test -j"$jobs"

echo "=== Linux: the fake lookup service"
cmake -S . -B build/windows/host -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARNHOLT_TESTS=OFF -DVARNHOLT_GUI=OFF -DVARNHOLT_BENCH=OFF -DVARNHOLT_FUZZ=OFF >/dev/null
cmake --build build/windows/host --target fake_lookup_service -j"$jobs"
