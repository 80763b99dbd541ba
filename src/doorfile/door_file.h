// Reading and writing the DOOR.SYS layout; DOOR32.SYS files are read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doorfile/door_info.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// What a read or write of a door file came to. On failure, message is the line
// to show on the local screen (CP437, without its line end), exit_code the
// program's exit code, and message_color the colour to show it in (-1: the
// colour currently set).
struct DoorFileResult {
  bool ok = false;
  int exit_code = 0;
  std::string message;
  int message_color = -1;
};

// Parses the bytes of a door file whose last-write time is file_time (seconds
// since midnight): a DOOR.SYS (CR ends its lines, or LF when it holds no CR), or a
// DOOR32.SYS when its first line is the single digit 0, 1 or 2. path is only used
// in messages.
DoorFileResult ParseDoorFile(std::string_view bytes, std::int32_t file_time, std::string_view path,
                             DoorInfo& info);

// The most of a door file that is read: far more than its lines need, even each
// at its longest, so that what follows is never looked at.
inline constexpr std::size_t kDoorFileReadLimit = std::size_t{64} * 1024;

// Reads the door file at path into info. Only a regular file is read, and only
// its first kDoorFileReadLimit bytes. Its open passes its own access code, so
// share gives it only the place for the DOS error of a failed open.
DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info, ShareState& share);

// Whether a descriptor is open in this process; the platform answers it.
using DescriptorCheck = std::function<bool(int fd)>;

// Reads the door file at path into info, and refuses a DOOR32.SYS whose line is
// a descriptor that line_open says is not open, as not in DOOR.SYS format.
DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info, ShareState& share,
                            const DescriptorCheck& line_open);

// The 26 lines of info in the DOOR.SYS layout, each ending with CR LF.
std::string FormatDoorFile(const DoorInfo& info);

// Writes info to path, replacing any file of that name.
DoorFileResult WriteDoorFile(const std::string& path, const DoorInfo& info, ShareState& share);

}  // namespace kerblo
