// Test support: a fresh directory that the test may also make current, removed
// with everything in it when the object dies. One per test; not thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varnholt::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full path of a file inside the directory.
  std::string File(std::string_view name) const;
  // Writes bytes to a file inside the directory and returns its full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // Reads a file inside the directory; empty when missing.
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Makes a directory current for the lifetime of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// A file of the repository's test fixtures, by path relative to the repository.
std::string SourcePath(std::string_view relative);

}  // namespace varnholt::testing
