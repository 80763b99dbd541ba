// Asking the kernel whether a descriptor is open.
#include "platform/inherited_descriptor.h"

#include <fcntl.h>

namespace kerblo {

bool DescriptorIsOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0; }

}  // namespace kerblo
