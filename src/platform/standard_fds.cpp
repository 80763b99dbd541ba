// Filling closed standard descriptors with /dev/null.
#include "platform/standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace kerblo {

Outcome SafeStandardDescriptors() {
  Outcome outcome;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) {
      if (outcome.Ok()) outcome.ExitCode = DosErrorFromErrno(errno, FileCall::kOpen);
      continue;
    }
    // The lowest free number is taken, which is fd once the lower ones are open.
    if (opened != fd) {
      if (::dup2(opened, fd) < 0 && outcome.Ok()) {
        outcome.ExitCode = DosErrorFromErrno(errno, FileCall::kOpen);
      }
      ::close(opened);
    }
  }
  return outcome;
}

bool StandardIoIsConsole() { return ::isatty(0) == 1 && ::isatty(1) == 1; }

}  // namespace kerblo
