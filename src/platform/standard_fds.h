// Keeps descriptors 0, 1 and 2 open, so that no data file the program opens can
// take one of their numbers and receive the program's screen output.
#pragma once

namespace kerblo {

// Opens /dev/null onto each of descriptors 0-2 that is closed. False when one of
// them could not be filled.
bool SafeStandardDescriptors();

}  // namespace kerblo
