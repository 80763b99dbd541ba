// Keeps descriptors 0, 1 and 2 open, so that no data file the program opens can
// take one of their numbers and receive the program's screen output.
#pragma once

#include "platform/outcome.h"

namespace kerblo {

// Opens /dev/null onto each of descriptors 0-2 that is closed. A failure's exit
// code is the DOS error of the open or dup2 that failed; the program must not
// go on then, as its next open could become its screen.
Outcome SafeStandardDescriptors();

// Standard input and standard output are both terminals: someone can sit at
// the door's own console and play there.
bool StandardIoIsConsole();

}  // namespace kerblo
