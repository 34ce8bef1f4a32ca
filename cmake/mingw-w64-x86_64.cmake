# Cross-building the Windows program on Debian with mingw-w64 (posix threads,
# so std::thread and std::mutex work without extra libraries).
#
# Everything links statically: the .exe needs only DLLs that every Windows
# has. Third-party libraries come from VARNHOLT_WINDOWS_PREFIX (built by
# scripts/windows/deps.sh) and are found through their pkg-config files and
# CMake packages there, never from the Linux host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

# The prefix travels to try_compile projects through the environment too.
if(NOT VARNHOLT_WINDOWS_PREFIX AND DEFINED ENV{VARNHOLT_WINDOWS_PREFIX})
  set(VARNHOLT_WINDOWS_PREFIX "$ENV{VARNHOLT_WINDOWS_PREFIX}")
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNHOLT_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VARNHOLT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows prefix.
if(VARNHOLT_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${VARNHOLT_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# -static also makes the C runtime's threads (winpthread) part of the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Targets Windows 8 and later: the request body's hand-off sleeps in
# WaitOnAddress (platform/atomic_wait.h), which Windows 7 lacks.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0602 -DWINVER=0x0602")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0602 -DWINVER=0x0602")
# No folder of the build machine in what is built: the file names that the
# compiler writes (__FILE__ in the libraries' messages and assertions, debug
# information) are relative to the source and build folders, in the program
# and in the libraries that scripts/windows/deps.sh builds with this file.
string(APPEND CMAKE_C_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
string(APPEND CMAKE_CXX_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
# -O2 as in the Linux dev build: this GCC 12 at -O3 reports std::string
# members of aggregate arrays as maybe-uninitialized where they are not.
# (CMake appends its own -O3 to a *_INIT value, so the cache entry is set.)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
