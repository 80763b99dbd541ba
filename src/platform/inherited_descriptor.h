// Descriptors a board leaves open for the door, as a DOOR32.SYS names them.
#pragma once

namespace kerblo {

// True when fd is an open descriptor of this process.
bool DescriptorIsOpen(int fd);

}  // namespace kerblo
