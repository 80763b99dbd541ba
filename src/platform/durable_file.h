// Files written whole or not at all, and held locks on a lock file: what the
// league's state files, packets and queued files need to survive a crash or a
// second program started beside the first.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kerblo {

// Writes bytes to a unique temporary beside path with the permission bits
// given, flushes it to the disk, renames it over path and flushes the
// directory, so that path holds either the old bytes or all of the new ones,
// also after a crash. With flush false nothing is forced to the disk: readers
// still see the old file or the new one whole, but a crash may leave either.
// 0, or the DOS error number (the temporary then removed).
int WriteFileDurably(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                     bool flush = true);

// The same for a file of several parts, written one after another.
int WritePartsDurably(const std::string& path, std::initializer_list<std::string_view> parts,
                      unsigned mode = 0644, bool flush = true);

// An exclusive lock of a whole lock file (created when missing), held until
// the object goes; a second holder in another process waits.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens path and waits for its lock. 0, or the DOS error number.
  int Lock(const std::string& path);

 private:
  int fd_ = -1;
};

}  // namespace kerblo
