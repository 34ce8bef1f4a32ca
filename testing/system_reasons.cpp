/*
 * Gives the reason texts that tests expect inside error messages: on Windows they are looked up
 * from the system's error codes at each call, elsewhere they are fixed strings.
 */
#include "testing/system_reasons.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/system_error.h"
#endif

namespace varnholt::testing {

#ifdef _WIN32
std::string MissingFileReason() { return platform::SystemErrorText(ERROR_FILE_NOT_FOUND); }
std::string MissingFolderReason() { return platform::SystemErrorText(ERROR_PATH_NOT_FOUND); }
std::string DirectoryReason() { return platform::SystemErrorText(ERROR_ACCESS_DENIED); }
std::string DiskFullReason() { return platform::SystemErrorText(ERROR_DISK_FULL); }
#else
std::string MissingFileReason() { return "No such file or directory"; }
// POSIX reports a missing folder with the same error as a missing file; Windows has a code for
// each.
std::string MissingFolderReason() { return "No such file or directory"; }
std::string DirectoryReason() { return "Is a directory"; }
std::string DiskFullReason() { return "No space left on device"; }
#endif

}  // namespace varnholt::testing
