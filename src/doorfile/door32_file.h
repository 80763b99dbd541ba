// DOOR32.SYS, the 11-line door file of boards that hand the door an open line:
// it names the kind of line and its inherited descriptor itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo {

// The kinds of line on the first line of a DOOR32.SYS.
enum Door32Line : int {
  kDoor32Local = 0,   // the caller sits at the board's own console: no line
  kDoor32Serial = 1,  // a serial line or socket, used as it is (fd:<n>)
  kDoor32Telnet = 2,  // a raw telnet connection (telnet:<n>)
};

// True when bytes are a DOOR32.SYS: their first line (up to the first CR or LF)
// is the single digit 0, 1 or 2.
bool IsDoor32File(std::string_view bytes);

// Parses a DOOR32.SYS: 11 lines ended by CR LF or LF, or a lone CR (byte 26 ends
// the file and lines after the 11th are ignored). The fields the file does not give take the
// launcher's defaults. A line whose descriptor is -1 names no connection: the
// command line's port is the caller's line, as for a DOOR.SYS. A missing line,
// a number out of range, or a descriptor 0 to 2 for a line that is not local
// is an error with exit code 2, the DOOR.SYS format message and a reason line
// that calls the file a DOOR32.SYS.
DoorFileResult ParseDoor32File(std::string_view bytes, std::int64_t file_written,
                               std::string_view path, DoorInfo& info);
DoorFileResult ParseDoor32File(std::string_view bytes, std::int64_t file_written,
                               const DoorFilePaths& paths, DoorInfo& info);

}  // namespace kerblo
