// open(2) with O_EXCL, fsync(2) and link(2) for a secret file made once.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"

namespace kerblo {
namespace {

// The failure of a call on the file, errno in the system's words (a write
// that took nothing has no errno of its own: a write fault).
Outcome Failed(int error_number) {
  const int dos_error =
      error_number == 0 ? kDosWriteFault : DosErrorFromErrno(error_number, FileCall::kWrite);
  return Outcome(dos_error, std::strerror(error_number));
}

}  // namespace

Outcome MakePrivateFileOnce(const std::string& path, std::string_view bytes, bool& made) {
  made = false;
  const std::string temp = UniqueTempName(path);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Failed(errno);
  int write_error = 0;
  bool ok = OsWrite(fd, bytes.data(), bytes.size(), write_error) && fsync(fd) == 0;
  int error_number = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (!ok) {
    (void)unlink(temp.c_str());
    return Failed(error_number);
  }
  // link(2) never replaces: a key another process made meanwhile is kept.
  const int linked = link(temp.c_str(), path.c_str());
  const int link_error = errno;
  (void)unlink(temp.c_str());
  if (linked != 0) {
    if (link_error == EEXIST) return {};
    return Failed(link_error);
  }
  (void)SyncDirectoryOf(path);
  made = true;
  return {};
}

bool IsPrivateFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace kerblo
