// The errno to DOS error table.
#include "platform/dos_error.h"

#include <cerrno>

namespace kerblo {

int DosErrorFromErrno(int err, FileCall call) {
  if (call == FileCall::kLock && (err == EAGAIN || err == EACCES || err == EDEADLK)) return 33;
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EAGAIN:
      return 33;
    case ENOSPC:
      return 101;
    default:
      break;
  }
  return call == FileCall::kWrite || call == FileCall::kClose ? 101 : 100;
}

}  // namespace kerblo
