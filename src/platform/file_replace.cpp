// rename(2), unlink(2) and a directory scan for the whole-file replacement.
#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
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
  char tail[64];
  // The mask keeps the counter to four hex digits, wrapping from ffff to 0000.
  std::snprintf(tail, sizeof tail, ".%ld-%08x%04x%s", static_cast<long>(getpid()),
                static_cast<unsigned>(source()), ++counter & 0xFFFF, kTempSuffix.data());
  return path + tail;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  return DosErrorFromErrno(errno, FileCall::kWrite);
}

int RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return 0;
  return DosErrorFromErrno(errno, FileCall::kWrite);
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
