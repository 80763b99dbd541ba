// The running program's path from /proc, and PATH searched with access(2).
#include "platform/program_location.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace kerblo {

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return "";
    // readlink cuts a long path without saying so, so a length equal to the buffer's size may be a
    // truncated path: 4096 bytes filled means another try with 8192.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)))
          .parent_path()
          .string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool IsExecutableFile(const std::string& path) {
  // A directory can pass X_OK too, hence the regular file test; stat follows links.
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
  const std::string path = EnvironmentValue("PATH");
  std::size_t start = 0;
  // With <=, an empty last entry still counts: for "/bin:" (size 5) start reaches 5 and "./" plus
  // name is tried, as it is when PATH is unset.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    std::string candidate = dir.empty() ? "." : dir;
    candidate += "/";
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  // A std::string must not be built from null.
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace kerblo
