/*
 * Makes, fills and removes the directories that tests work in. Names come in and go out as UTF-8
 * text and become filesystem paths only inside, through the two converters. A ScopedCurrentDir
 * that points into a TempDir should die first, since Windows does not remove a directory that is
 * current.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace varnholt::testing {
namespace {

// Test paths are UTF-8 texts, like the program's own; on Windows a path must
// be told so, or a Cyrillic name would be read in the ANSI code page.
std::filesystem::path FromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir() {
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("varnholt-test-" + std::to_string(random()));
    std::error_code error;
    // False without an error means that the name is taken, so another random one is tried; a
    // directory left by another run is never adopted.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  // Records a failure but does not stop the test; path_ stays empty.
  ADD_FAILURE() << "cannot make a temporary directory";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write permission so that read-only fixtures can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return ToUtf8(path_ / FromUtf8(name)); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = File(name);
  // Binary mode keeps Windows from turning "\n" into "\r\n". The stream is flushed and closed on
  // return, before the caller can use the path.
  std::ofstream out(FromUtf8(full), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(FromUtf8(File(name)), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string SourcePath(std::string_view relative) {
  // Without the variable the path is relative to the directory current when the file is opened, so
  // a test under ScopedCurrentDir needs it set to an absolute path.
  const char* root = std::getenv("VARNHOLT_SOURCE_DIR");
  return ToUtf8(FromUtf8(root ? root : ".") / FromUtf8(relative));
}

}  // namespace varnholt::testing
