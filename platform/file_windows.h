// What the Windows sources of files (file_windows.cpp) and of file
// replacements (file_replacement_windows.cpp) share: handles, the sharing
// every open grants, folder names and volumes. Windows only, and for those two
// sources alone. Pure functions but for VolumeOf, which asks the system; any
// thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace varnholt::platform {

// Others may read, write, rename or delete a file while this program reads
// it: reading an input list never gets in anyone's way.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A File's handle, which is a HANDLE on Windows, and back.
inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The folder part of path (or its drive, "C:"), its separator included;
// empty for a bare name.
inline std::string FolderPrefix(const std::string& path) {
  auto split = path.find_last_of("/\\");
  if (split == std::string::npos && path.size() >= 2 && path[1] == ':') split = 1;
  return split == std::string::npos ? std::string() : path.substr(0, split + 1);
}

// The serial number of the volume that handle's file lies on.
inline std::optional<std::uint64_t> VolumeOf(HANDLE handle) {
  DWORD serial = 0;
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
  return serial;
}

}  // namespace varnholt::platform
