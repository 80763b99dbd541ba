// Filling closed standard descriptors with /dev/null.
#include "platform/standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kerblo {

bool SafeStandardDescriptors() {
  bool ok = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) {
      ok = false;
      continue;
    }
    // The lowest free number is taken, which is fd once the lower ones are open.
    if (opened != fd) {
      if (::dup2(opened, fd) < 0) ok = false;
      ::close(opened);
    }
  }
  return ok;
}

}  // namespace kerblo
