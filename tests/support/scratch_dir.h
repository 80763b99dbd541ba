// A fresh directory under the system's temporary directory for one test, removed
// with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kerblo::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full path of a file name inside the directory.
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Writes bytes to a file inside the directory, replacing it.
  void Put(std::string_view name, std::string_view bytes) const;
  // The bytes of a file inside the directory (empty when missing).
  std::string Get(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kerblo::testing
