// DOS error numbers, the program's one list of them, and the numbers for the
// failures of Linux calls, so that file failures are reported (and end the
// program) with the numbers a DOS program would give.
#pragma once

#include <cstdint>

namespace kerblo {

// The DOS error numbers the program deals in. They travel as plain numbers
// too (ShareError, the exit code of a failed file operation), so the enum
// converts to one; 0 is no error.
enum DosError : std::uint16_t {
  kDosNoError = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosBadHandle = 6,
  kDosNoMemory = 8,
  kDosBadFormat = 11,
  kDosInvalidAccess = 12,
  kDosLockViolation = 33,
  kDosReadFault = 100,
  kDosWriteFault = 101,
};

// What kind of call failed: errors without a DOS number of their own become
// the disk read error or the disk write error by this.
enum class FileCall {
  kOpen,   // open of an existing file, seek, status, lock wait
  kRead,   // read
  kWrite,  // create, write, truncate
  kClose,  // close
  kLock,   // byte-range lock: a conflict is a lock violation
};

// The DOS error number for errno value err after a failed call of kind call.
DosError DosErrorFromErrno(int err, FileCall call);

}  // namespace kerblo
