# The notices the Windows package carries in its licenses folder: the
# copyright and licence of each library and font built into varnholt.exe, as
# Debian ships them with the packages the cross-build compiles or embeds
# (curl with Schannel and no other TLS library or zlib; GLFW; Dear ImGui with
# its stb parts; utf8proc; the mingw-w64 runtime with winpthreads; GCC's
# libgcc and libstdc++; the DejaVu Sans and Font Awesome fonts). Sourced by
# build.sh and package_test.sh from the checkout's root.

# windows_notices: one "<file in licenses/>=<Debian copyright file>" a line.
windows_notices() {
  local imgui
  imgui=$(bash scripts/imgui_source.sh)
  printf '%s\n' \
    "curl.txt=/usr/share/doc/libcurl4/copyright" \
    "glfw.txt=/usr/share/doc/libglfw3/copyright" \
    "dear-imgui.txt=$imgui/debian/copyright" \
    "utf8proc.txt=/usr/share/doc/libutf8proc2/copyright" \
    "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright" \
    "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright" \
    "dejavu-fonts.txt=/usr/share/doc/fonts-dejavu-core/copyright" \
    "font-awesome.txt=/usr/share/doc/fonts-font-awesome/copyright"
}

# notepad_text <file>: the file as every Notepad reads it, UTF-8 with a
# byte-order mark and CRLF line ends.
notepad_text() {
  printf '\xef\xbb\xbf'
  sed 's/$/\r/' "$1"
}
