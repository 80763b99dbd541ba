// DOS error numbers for the failures of Linux calls, so that file failures are
// reported (and end the program) with the numbers a DOS program would give.
#pragma once

namespace kerblo {

// What kind of call failed: errors without a DOS number of their own become
// the disk read error (100) or the disk write error (101) by this.
enum class FileCall {
  kOpen,   // open of an existing file, seek, status, lock wait
  kRead,   // read
  kWrite,  // create, write, truncate
  kClose,  // close
  kLock,   // byte-range lock: a conflict is a lock violation
};

// The DOS error number for errno value err after a failed call of kind call.
int DosErrorFromErrno(int err, FileCall call);

}  // namespace kerblo
