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

}  // namespace

int BusyFlag::Take(const std::string& path, std::string_view bytes) {
  if (fd_ >= 0) return 0;
  // Twice at most: once more after a stale flag is removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != EEXIST) return DosErrorFromErrno(errno, FileCall::kWrite);
      if (!RemoveStale(path, bytes)) return kTaken;
      continue;
    }
    // A program looking at the new flag holds its lock only for a moment.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    int error = 0;
    if (!OsWrite(fd, bytes.data(), bytes.size(), error)) {
      unlink(path.c_str());
      close(fd);
      return error;
    }
    path_ = path;
    fd_ = fd;
    return 0;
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
