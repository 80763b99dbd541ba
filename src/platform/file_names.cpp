// Names on disk through stat and the directory stream.
#include "platform/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace kerblo {

// Tells what a path is and what a directory holds. A failed stat counts as missing only for ENOENT
// and ENOTDIR.
PathKind OsPathKind(const std::string& path) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kUnreachable;
  }
  if (S_ISREG(status.st_mode)) return PathKind::kRegularFile;
  if (S_ISDIR(status.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool OsDirectoryNames(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
    // readdir returns null at the end and on an error alike, so errno must be 0 before each call.
    errno = 0;
  }
  // Taken before closedir can change errno; on false, names keeps the entries read so far.
  const bool complete = errno == 0;
  ::closedir(stream);
  return complete;
}

}  // namespace kerblo
