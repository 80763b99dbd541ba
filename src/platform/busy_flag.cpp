// The flag is locked with flock from before its bytes are written until after
// it is removed: a flag whose lock can be taken and whose bytes are this
// program's was left by a program that is gone.
#include "platform/busy_flag.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace kerblo {
namespace {

// Removes the flag at path when it is a stale one of ours; true when it did.
bool RemoveStale(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;  // gone meanwhile: try the name again
  bool removed = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::array<char, 256> held{};
    const ssize_t got = read(fd, held.data(), held.size());
    struct stat open_one {};
    struct stat named {};
    // Only the very file read is removed, not one made under the name since.
    if (got >= 0 && std::string_view(held.data(), static_cast<std::size_t>(got)) == bytes &&
        fstat(fd, &open_one) == 0 && stat(path.c_str(), &named) == 0 &&
        open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino) {
      removed = unlink(path.c_str()) == 0;
    }
  }
  close(fd);
  return removed;
}

// The flag's bytes in a file of no name in path's directory, locked, ready to
// be linked under the name whole: a program killed before the link leaves
// nothing behind. -1 where the file system has no such files (errno set).
int UnnamedFlag(const std::string& path, std::string_view bytes, int& error) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX) != 0 || !OsWrite(fd, bytes.data(), bytes.size(), error)) {
    if (error == 0) error = DosErrorFromErrno(errno, FileCall::kWrite);
    close(fd);
    return -1;
  }
  return fd;
}

// Makes the flag at path: the locked file of bytes under the name, or -1 with
// errno EEXIST when the name is taken, or with error set.
int MakeFlag(const std::string& path, std::string_view bytes, int& error) {
  error = 0;
  const int unnamed = UnnamedFlag(path, bytes, error);
  if (unnamed >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return unnamed;
    }
    const int link_errno = errno;
    close(unnamed);
    if (link_errno != EEXIST) error = DosErrorFromErrno(link_errno, FileCall::kWrite);
    errno = link_errno;
    return -1;
  }
  if (error != 0) return -1;
  // Made under its name, then locked and written: a kill in between leaves an
  // empty flag, which is only ever waited for.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EEXIST) error = DosErrorFromErrno(errno, FileCall::kWrite);
    return -1;
  }
  // A program looking at the new flag holds its lock only for a moment.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (!OsWrite(fd, bytes.data(), bytes.size(), error)) {
    unlink(path.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int BusyFlag::Take(const std::string& path, std::string_view bytes) {
  if (fd_ >= 0) return 0;
  // Twice at most: once more after a stale flag is removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int error = 0;
    const int fd = MakeFlag(path, bytes, error);
    if (fd >= 0) {
      path_ = path;
      fd_ = fd;
      return 0;
    }
    if (error != 0) return error;
    if (!RemoveStale(path, bytes)) return kTaken;
  }
  return kTaken;
}

void BusyFlag::Release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace kerblo
