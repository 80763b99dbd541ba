// HeldFile on flock(2): a name is held while the file under it is locked. The
// choice of a name and its rename are made under a lock on the directory, so
// that two programs choosing at once cannot both take the same name.
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace kerblo {
namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when a live program holds the file under name: it is there and locked.
bool NameHeld(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// The directory's lock for the length of one choice. Where the file system
// does not lock directories the choice goes on without it.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace

int HeldFile::PlaceUnderFreeName(const std::string& temp_path,
                                 const std::vector<std::string>& names, int& dos_error) {
  dos_error = 0;
  Release();
  // Locked before it is renamed: the moment it is under the name, it is held.
  const int fd = open(temp_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    dos_error = DosErrorFromErrno(errno, FileCall::kWrite);
    if (fd >= 0) close(fd);
    unlink(temp_path.c_str());
    return -1;
  }
  const DirectoryLock choosing(DirectoryOf(temp_path));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (NameHeld(names[i])) continue;
    if (rename(temp_path.c_str(), names[i].c_str()) != 0) {
      dos_error = DosErrorFromErrno(errno, FileCall::kWrite);
      break;
    }
    fd_ = fd;
    return static_cast<int>(i);
  }
  close(fd);
  unlink(temp_path.c_str());
  return -1;
}

void HeldFile::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace kerblo
