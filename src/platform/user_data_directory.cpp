// EnterDataDirectory on Linux.
#include "platform/user_data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kerblo {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateDirectory = 0700;

// Reads errno, so it has to run before another call can overwrite the failed one's value.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Walks the path from its root, one part longer each time: /a/b tries /, /a, then /a/b.
bool MakeDirectories(const fs::path& directory, std::string& error) {
  fs::path partial;
  for (const fs::path& part : directory) {
    partial /= part;
    // EEXIST also comes back for a plain file, so the stat after the loop checks that the full
    // path is a directory.
    if (::mkdir(partial.c_str(), kPrivateDirectory) == 0 || errno == EEXIST) continue;
    error = Failure("cannot make", partial.string());
    return false;
  }
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    // A stat that succeeds on a non-directory sets no errno, and Failure needs one to report.
    errno = ENOTDIR;
    error = Failure("cannot use", directory.string());
    return false;
  }
  return true;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool EnterDataDirectory(const std::string& directory, const std::string& help_file,
                        std::string& error) {
  if (!MakeDirectories(directory, error)) return false;
  if (::chdir(directory.c_str()) != 0) {
    error = Failure("cannot change to", directory);
    return false;
  }
  const std::string name = fs::path(help_file).filename().string();
  // After the chdir, the bare name is looked up in the data directory, as is a relative help_file.
  if (help_file.empty() || PathExists(name) || !PathExists(help_file)) return true;
  struct stat link_info {};
  // PathExists follows links and found nothing; lstat still sees a dangling link, over which
  // symlink would fail with EEXIST.
  if (::lstat(name.c_str(), &link_info) == 0 && ::unlink(name.c_str()) != 0) {
    error = Failure("cannot replace", directory + "/" + name);
    return false;
  }
  if (::symlink(help_file.c_str(), name.c_str()) != 0) {
    error = Failure("cannot link", directory + "/" + name);
    return false;
  }
  return true;
}

}  // namespace kerblo
