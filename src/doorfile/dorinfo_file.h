// DORINFOn.DEF, the 13-line door file of the RBBS family: the caller's first and
// last name, the port and its speed, ANSI, the access level and the minutes left.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo {

// Parses a DORINFOn.DEF of node n (1 to 9, 10 for DORINFO0.DEF, 11 on for the
// letters A to Z). A file of fewer than 13 lines, a line 5 that does not begin
// with "<bps> BAUD", a word on lines 10 to 13, or a remote caller at speed 0 is
// an error with exit code 2 and a reason line.
DoorFileResult ParseDorinfoFile(std::string_view bytes, std::uint16_t node,
                                std::int64_t file_written, const DoorFilePaths& paths,
                                DoorInfo& info);

}  // namespace kerblo
