// rename(2), renameat2(2), fsync(2), unlink(2) and a directory scan for the
// whole-file replacement.
#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <string_view>

#include "platform/dos_error.h"

namespace kerblo {
namespace {

// Temporary names and their clean-up share this suffix, so UniqueTempName and the scan in
// RemoveStaleTemporaries must change together. Failures of rename and unlink come back as DOS
// error numbers, while the scan reports nothing and skips what it cannot examine.
constexpr std::string_view kTempSuffix = ".tmp";

// Splits path into its directory ("." when none) and its file name.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    // For "/a.dat" the slash is at 0 and substr would give an empty directory, hence the "/".
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

std::string UniqueTempName(const std::string& path) {
  static std::random_device source;
  static unsigned counter = 0;
  // Threads of one program may name temporaries at once.
  static std::mutex naming;
  const std::lock_guard<std::mutex> hold(naming);
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%ld-%08x%04x%s", static_cast<long>(getpid()),
                static_cast<unsigned>(source()), ++counter & 0xFFFF, kTempSuffix.data());
  return path + tail;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  return DosErrorFromErrno(errno, FileCall::kWrite);
}

int PlaceUnderNewName(const std::string& from, const std::string& to) {
  constexpr int kDosFileExists = 80;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return kDosFileExists;
  if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno, FileCall::kWrite);
  // A file system without the flag: a second link, which never replaces a
  // name, then the temporary's name removed.
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? kDosFileExists : DosErrorFromErrno(errno, FileCall::kWrite);
  }
  (void)unlink(from.c_str());
  return 0;
}

int RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return 0;
  return DosErrorFromErrno(errno, FileCall::kWrite);
}

int SyncFile(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, FileCall::kWrite);
  }
  return 0;
}

int SyncDirectoryOf(const std::string& path) {
  std::string directory;
  std::string name;
  SplitPath(path, directory, name);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, FileCall::kWrite);
  int error = SyncFile(fd);
  // A file system that cannot flush a directory keeps its names without it.
  if (error != 0 && (errno == EINVAL || errno == EROFS)) error = 0;
  close(fd);
  return error;
}

void CopyOwnerAndMode(int like_fd, int fd) {
  struct stat like {};
  if (fstat(like_fd, &like) != 0) return;
  // The owner first: changing it may clear the set-id bits the mode then restores.
  // Where this program may not give the file away, it keeps at least the group.
  if (fchown(fd, like.st_uid, like.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) {
    // The file stays this program's, with the mode below.
  }
  (void)fchmod(fd, like.st_mode & 07777);
}

bool PathNamesFile(const std::string& path, int fd) {
  struct stat open_file {};
  struct stat named {};
  return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::optional<std::string> FileBehindLinks(const std::string& path) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

void RemoveStaleTemporaries(const std::string& path, int max_age_seconds) {
  std::string directory;
  std::string name;
  SplitPath(path, directory, name);
  const std::string prefix = name + ".";
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    // Something must stand between prefix and suffix: for "a.dat", the name "a.dat.tmp" has 9
    // characters, not more than 6 + 4, and is kept although both tests would match on the shared
    // dot.
    if (entry_name.size() <= prefix.size() + kTempSuffix.size() ||
        !entry_name.starts_with(prefix) || !entry_name.ends_with(kTempSuffix)) {
      continue;
    }
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With a limit of 60, a file aged 60 seconds stays and one aged 61 goes; a time in the future
    // gives a negative age and stays.
    if (!S_ISREG(info.st_mode) || now - info.st_mtime <= max_age_seconds) continue;
    // Another node may be removing the same leftover: losing that race is fine.
    (void)unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace kerblo
