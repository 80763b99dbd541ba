// The server's temporary directory: made with mkdtemp, its lock file taken
// before it gets its name, and every directory of a dead server found by
// trying that lock.
#include "platform/server_temp_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/file_ops.h"

namespace kerblo {
namespace {

constexpr std::string_view kPrefix = "kerblo-server.";
constexpr std::size_t kTemplateLetters = 6;  // mkdtemp's XXXXXX
const char kLockName[] = "server.lock";
const char kLockBeingMade[] = "server.lock.new";

std::string TempBase() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir == nullptr || *tmpdir == '\0' ? "/tmp" : tmpdir;
}

// A write lock of the whole file, held by the open file description: taken at
// once or not at all.
bool TryLock(int fd) {
  int error = 0;
  return OsLock(fd, 0, 0, false, error);
}

bool IsServerDirectoryName(std::string_view name) {
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kTemplateLetters) return false;
  for (const char c : name.substr(kPrefix.size())) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // remove_all takes links away without following them.
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

bool ServerTempDirectory::Make() {
  Remove();
  std::string pattern = TempBase() + "/" + std::string(kPrefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  // The lock is taken under another name and then given the one that others
  // look for, so that no other server ever finds it unlocked.
  const std::string being_made = pattern + "/" + kLockBeingMade;
  const int fd = open(being_made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || !TryLock(fd) ||
      rename(being_made.c_str(), (pattern + "/" + kLockName).c_str()) != 0) {
    if (fd >= 0) close(fd);
    RemoveTree(pattern);
    return false;
  }
  path_ = pattern;
  lock_fd_ = fd;
  return true;
}

void ServerTempDirectory::Remove() {
  if (!path_.empty()) RemoveTree(path_);
  path_.clear();
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

std::vector<std::string> RemoveDeadServersDirectories() {
  std::vector<std::string> removed;
  const std::string base = TempBase();
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return removed;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(listing)) {
    if (IsServerDirectoryName(entry->d_name)) candidates.push_back(base + "/" + entry->d_name);
  }
  closedir(listing);
  for (const std::string& dir : candidates) {
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
      continue;
    }
    const std::string lock = dir + "/" + kLockName;
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;  // no lock file: not a directory this server can judge
    struct stat lock_info {};
    const bool dead = fstat(fd, &lock_info) == 0 && S_ISREG(lock_info.st_mode) && TryLock(fd);
    // Removed while the lock is held, so that no other server judges it meanwhile.
    if (dead) {
      RemoveTree(dir);
      removed.push_back(dir);
    }
    close(fd);
  }
  return removed;
}

}  // namespace kerblo
