// CHAIN.TXT, the door file of WWIV and the boards that follow it: the caller's
// alias or real name, ANSI, the seconds left and the speed or KB for a caller at
// the board's keyboard.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo {

// Parses a CHAIN.TXT. A file of fewer than 22 lines, a word where a number
// belongs (lines 1, 9 to 11, 14, 16 and 22), a line 21 that is neither KB nor a
// speed above 0 is an error with exit code 2 and a reason line. The file names
// no node: the caller is on node 1.
DoorFileResult ParseChainFile(std::string_view bytes, std::int64_t file_written,
                              const DoorFilePaths& paths, DoorInfo& info);

}  // namespace kerblo
