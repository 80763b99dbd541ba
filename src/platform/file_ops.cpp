// The file calls behind shared file access: open flags from the access code,
// regular files only for reading, full writes, OFD byte-range locks and the
// errno to DOS error mapping.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace kerblo {
namespace {

// Data files are never handed on to a program this one starts.
constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY;

bool IsRegular(int fd) {
  struct stat status = {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int OpenWith(const std::string& path, int flags, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | kCommonFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A socket, or a FIFO opened for writing with no reader, does not open at
    // all: like any other name that is no file, access to it is denied.
    if ((flags & O_NONBLOCK) != 0 && (errno == ENXIO || errno == ENODEV)) {
      error = kDosAccessDenied;
    } else {
      error = DosErrorFromErrno(errno, (flags & O_CREAT) != 0 ? FileCall::kWrite : FileCall::kOpen);
    }
    return -1;
  }
  error = 0;
  return fd;
}

bool SetLock(int fd, short type, std::int64_t offset, std::int64_t length, bool wait, int& error) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // must be 0 for open-file-description locks
  const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  int result;
  do {
    result = ::fcntl(fd, command, &lock);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    error = DosErrorFromErrno(errno, FileCall::kLock);
    return false;
  }
  error = 0;
  return true;
}

}  // namespace

int OsOpen(const std::string& path, int access, int& error) {
  int flags;
  switch (access) {
    case kAccessRead:
      flags = O_RDONLY;
      break;
    case kAccessWrite:
      flags = O_WRONLY;
      break;
    case kAccessReadWrite:
      flags = O_RDWR;
      break;
    default:
      error = kDosInvalidAccess;
      return -1;
  }
  // O_NONBLOCK keeps a FIFO without a writer (or a device) from holding the
  // open; a regular file ignores the flag.
  const int fd = OpenWith(path, flags | O_NONBLOCK, error);
  // A directory, FIFO or device is never read as a data file: its reads could
  // block, never end or fail halfway.
  if (fd >= 0 && access != kAccessWrite && !IsRegular(fd)) {
    ::close(fd);
    error = kDosAccessDenied;
    return -1;
  }
  return fd;
}

int OsCreate(const std::string& path, int& error) {
  return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, error);
}

int OsCreateIfMissing(const std::string& path, int& error) {
  return OpenWith(path, O_RDWR | O_CREAT, error);
}

int OsCreateExclusive(const std::string& path, int& error) {
  constexpr int kDosFileExists = 80;
  const int fd = OpenWith(path, O_RDWR | O_CREAT | O_EXCL, error);
  if (fd < 0 && errno == EEXIST) error = kDosFileExists;
  return fd;
}

std::int64_t OsRead(int fd, void* buffer, std::size_t count, int& error) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = DosErrorFromErrno(errno, FileCall::kRead);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  error = 0;
  return static_cast<std::int64_t>(done);
}

bool OsWrite(int fd, const void* buffer, std::size_t count, int& error) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = DosErrorFromErrno(errno, FileCall::kWrite);
      return false;
    }
    if (n == 0) {
      error = kDosWriteFault;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  error = 0;
  return true;
}

std::int64_t OsSeek(int fd, std::int64_t offset, int method, int& error) {
  int whence;
  switch (method) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      error = kDosInvalidFunction;
      return -1;
  }
  const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (position < 0) {
    error = DosErrorFromErrno(errno, FileCall::kOpen);
    return -1;
  }
  error = 0;
  return static_cast<std::int64_t>(position);
}

bool OsTruncate(int fd, std::int64_t size, int& error) {
  int result;
  do {
    result = ::ftruncate(fd, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    error = DosErrorFromErrno(errno, FileCall::kWrite);
    return false;
  }
  error = 0;
  return true;
}

bool OsClose(int fd, int& error) {
  // On Linux the descriptor is gone even when close reports EINTR: never retry.
  if (::close(fd) < 0 && errno != EINTR) {
    error = DosErrorFromErrno(errno, FileCall::kClose);
    return false;
  }
  error = 0;
  return true;
}

bool OsLock(int fd, std::int64_t offset, std::int64_t length, bool wait, int& error) {
  return SetLock(fd, F_WRLCK, offset, length, wait, error);
}

bool OsReadLock(int fd, std::int64_t offset, std::int64_t length, bool wait, int& error) {
  return SetLock(fd, F_RDLCK, offset, length, wait, error);
}

bool OsUnlock(int fd, std::int64_t offset, std::int64_t length, int& error) {
  return SetLock(fd, F_UNLCK, offset, length, false, error);
}

bool OsIsSpecialFile(const std::string& path) {
  struct stat status = {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool OsFileWritten(int fd, std::int64_t& seconds, int& error) {
  struct stat status = {};
  if (::fstat(fd, &status) < 0) {
    error = DosErrorFromErrno(errno, FileCall::kOpen);
    return false;
  }
  seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  error = 0;
  return true;
}

}  // namespace kerblo
