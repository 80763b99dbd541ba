// The errno to DOS error table.
#include "platform/dos_error.h"

#include <cerrno>

namespace kerblo {

// Tries lock conflicts first, then the codes with a fixed DOS number, then falls back on the kind
// of call: EIO gives 101 from a write but 100 from a read.
DosError DosErrorFromErrno(int err, FileCall call) {
  // Must come before the switch, where EACCES would give 5 instead of 33.
  if (call == FileCall::kLock && (err == EAGAIN || err == EACCES || err == EDEADLK)) {
    return kDosLockViolation;
  }
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kDosAccessDenied;
    case EBADF:
      return kDosBadHandle;
    case ENOMEM:
      return kDosNoMemory;
    case EAGAIN:
      return kDosLockViolation;
    case ENOSPC:
      return kDosWriteFault;
    default:
      break;
  }
  return call == FileCall::kWrite || call == FileCall::kClose ? kDosWriteFault : kDosReadFault;
}

}  // namespace kerblo
