#!/usr/bin/env bash
# Cross-builds the Windows program's libraries from Debian's source packages:
# GLFW, libcurl (Schannel), utf8proc and GoogleTest, all static. (Dear ImGui
# the project compiles itself, from the source tree scripts/imgui_source.sh
# unpacks, as on Linux.)
#
#   scripts/windows/deps.sh        prints the prefix that holds them
#
# The result lives in <cache>/<key>/prefix (wine_env.sh), where the key hashes
# the source package versions, this recipe, the toolchain file and the
# compiler version; a second run with the same key does nothing. Sources come
# only from the apt archive (apt-get source + dpkg-source), never elsewhere.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/windows/wine_env.sh
deps=$windows_cache
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${VARNHOLT_JOBS:-2}
source_packages=(glfw3 curl utf8proc googletest)

mkdir -p "$deps/sources"

# The versions the archive offers now, read without downloading anything.
# (In an empty folder: apt-get lists no file that it finds already downloaded.)
empty=$(mktemp -d)
uris=$(cd "$empty" && apt-get source --print-uris "${source_packages[@]}" 2>/dev/null) || {
  rmdir "$empty"
  echo "apt-get source failed: is the deb-src entry in place (scripts/windows/install.sh)?" >&2
  exit 1
}
rmdir "$empty"
dscs=$(awk '$2 ~ /\.dsc$/ {print $2}' <<<"$uris" | sort)
if [[ $(wc -l <<<"$dscs") -ne ${#source_packages[@]} ]]; then
  echo "Expected one source package each of: ${source_packages[*]}; got:" >&2
  echo "$dscs" >&2
  exit 1
fi

# The recipe is the part of this file between the two marker lines.
key=$({
  echo "$dscs"
  echo "$deps"  # pkg-config files hold absolute paths
  x86_64-w64-mingw32-g++-posix --version | head -n1
  sed -n '/^# --- recipe begins/,/^# --- recipe ends/p' "$0"
  cat "$toolchain"
} | sha256sum | cut -c1-16)
prefix=$deps/$key/prefix
if [[ -f $deps/$key/done ]]; then
  echo "$prefix"
  exit 0
fi

log=$deps/$key/build.log
rm -rf "$deps/$key"
mkdir -p "$deps/$key/work" "$prefix"
echo "Building the Windows libraries into $deps/$key (log: $log)" >&2

missing_dsc=0
while read -r dsc; do [[ -f $deps/sources/$dsc ]] || missing_dsc=1; done <<<"$dscs"
if ((missing_dsc)); then
  (cd "$deps/sources" && apt-get source --download-only "${source_packages[@]}") >>"$log" 2>&1
fi

# --- recipe begins
unpack() {  # unpack <package>: prints the unpacked tree
  local dsc
  dsc=$(grep "^$1_" <<<"$dscs")
  local dir=$deps/$key/work/$1
  dpkg-source --no-check -x "$deps/sources/$dsc" "$dir" >>"$log" 2>&1
  echo "$dir"
}

cmake_build() {  # cmake_build <name> <source dir> [cmake args...]
  local name=$1 src=$2
  shift 2
  echo "  $name" >&2
  local started=$SECONDS
  cmake -S "$src" -B "$deps/$key/work/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVARNHOLT_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1
  cmake --build "$deps/$key/work/build-$name" -j"$jobs" >>"$log" 2>&1
  cmake --install "$deps/$key/work/build-$name" >>"$log" 2>&1
  echo "    $((SECONDS - started)) s" >&2
}

trap 'echo "Building the Windows libraries failed; the end of $log:" >&2; tail -n 30 "$log" >&2' ERR

# GLFW: the Win32 backend is the only one on Windows.
cmake_build glfw "$(unpack glfw3)" \
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF -DGLFW_INSTALL=ON

# utf8proc: its CMake build defines UTF8PROC_STATIC for users of the static library.
cmake_build utf8proc "$(unpack utf8proc)" -DUTF8PROC_ENABLE_TESTING=OFF
# Its pkg-config file lacks the define that a static Windows build needs.
sed -i 's/^Cflags:\(.*\)$/Cflags:\1 -DUTF8PROC_STATIC/' "$prefix/lib/pkgconfig/libutf8proc.pc"

# libcurl with Schannel alone: the Windows certificate store holds the roots.
# CA_BUNDLE/CA_PATH "none" keep the build host's bundle path out of the library.
# Debian's 90_gnutls and 99_nss patches rename only the autotools library, so
# the CMake build is unaffected by them.
cmake_build curl "$(unpack curl)" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DENABLE_UNICODE=ON \
  -DPICKY_COMPILER=OFF

# GoogleTest: Windows threads, no pthreads.
cmake_build googletest "$(unpack googletest)" -Dgtest_disable_pthreads=ON -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

# --- recipe ends
rm -rf "$deps/$key/work"
echo "$dscs" >"$deps/$key/versions"
touch "$deps/$key/done"
# Other keys are stale recipes or versions.
for old in "$deps"/*/; do
  old=${old%/}
  if [[ $(basename "$old") =~ ^[0-9a-f]{16}$ && $old != "$deps/$key" ]]; then rm -rf "$old"; fi
done
echo "$prefix"
