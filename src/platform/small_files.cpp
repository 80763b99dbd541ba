// The server's small files on open(2), read(2), mkdir(2) and realpath(3).
#include "platform/small_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"

namespace kerblo {

// Wraps file system calls so that failure comes back as a value: false, nullopt or the path
// unchanged, while RemovePath reports nothing. No descriptor outlives the call that opened it.
// EnsureDirectory also accepts a directory that is already there, even through a link, and leaves
// its mode alone.
bool EnsureDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat info {};
  return errno == EEXIST && stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link as the last part of path makes the open fail, and the mode counts only when the file is
// created. The close stands first in the result so that it runs after a failed write too.
bool WriteSmallFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int error = 0;
  const bool written = OsWrite(fd, bytes.data(), bytes.size(), error);
  return close(fd) == 0 && written;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max,
                                         bool missing_is_empty) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && missing_is_empty) return std::string();
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  // Whole chunks are read and the excess is cut afterwards: with max 5000, two full reads give
  // 8192 bytes, resized to 5000.
  while (bytes.size() < max) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (bytes.size() > max) bytes.resize(max);
  return bytes;
}

void RemovePath(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno == EISDIR) (void)rmdir(path.c_str());
  (void)rmdir(path.c_str());
}

std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace kerblo
