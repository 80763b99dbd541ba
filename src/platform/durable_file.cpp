// Whole-file writes through fsync(2) and rename(2), and flock(2) lock files.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"

namespace kerblo {
namespace {

// OsWrite sets error to 0 on success, so error alone tells the outcome and the returned bool is
// dropped.
int WriteAll(int fd, std::string_view bytes) {
  int error = 0;
  (void)OsWrite(fd, bytes.data(), bytes.size(), error);
  return error;
}

}  // namespace

int WriteFileDurably(const std::string& path, std::string_view bytes, unsigned mode, bool flush) {
  return WritePartsDurably(path, {bytes}, mode, flush);
}

int WritePartsDurably(const std::string& path, std::initializer_list<std::string_view> parts,
                      unsigned mode, bool flush) {
  const std::string temp = UniqueTempName(path);
  // O_EXCL makes a name already taken fail here instead of being written into.
  const int fd =
      open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return DosErrorFromErrno(errno, FileCall::kWrite);
  // The mask of the process must not widen or narrow what was asked for.
  int error =
      fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : DosErrorFromErrno(errno, FileCall::kWrite);
  // After the first failure the remaining parts are skipped, but the descriptor is still closed
  // below.
  for (const std::string_view part : parts) {
    if (error == 0) error = WriteAll(fd, part);
  }
  // The bytes must reach the disk before the rename, or a crash could leave path naming a file
  // without its contents.
  if (error == 0 && flush && fsync(fd) != 0) error = DosErrorFromErrno(errno, FileCall::kWrite);
  if (close(fd) != 0 && error == 0) error = DosErrorFromErrno(errno, FileCall::kWrite);
  if (error == 0) error = ReplaceFile(temp, path);
  if (error != 0) {
    (void)unlink(temp.c_str());
    return error;
  }
  // path already names the new file, so a failure here is not reported as a failed write.
  if (flush) (void)SyncDirectoryOf(path);
  return 0;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
}

int LockedFile::Lock(const std::string& path) {
  // An object holds one lock: a further call returns 0 without opening path.
  if (fd_ >= 0) return 0;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return DosErrorFromErrno(errno, FileCall::kWrite);
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // The error is taken before close, which may change errno.
    const int error = DosErrorFromErrno(errno, FileCall::kWrite);
    close(fd);
    return error;
  }
  // Stored only once locked, so a failed call can be repeated.
  fd_ = fd;
  return 0;
}

}  // namespace kerblo
