// Reading and writing the DOOR.SYS layout; DOOR32.SYS, DORINFOn.DEF and CHAIN.TXT
// files are read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "doorfile/door_info.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// What a read or write of a door file came to. On failure, message is the line
// to show on the local screen (CP437, without its line end), exit_code the
// program's exit code, and message_color the colour to show it in (-1: the
// colour currently set). reason, when not empty, is the line shown below it that
// says in plain words what is wrong. found is the file read when a search found
// it under another name or in another place (FindAndReadDoorFile), else empty.
// The door file's outcome, with the texts the failure is shown by; its
// exit_code is one of platform/exit_codes.h, or the DOS error of a write.
struct [[nodiscard]] DoorFileResult {
  DoorFileResult() = default;
  DoorFileResult(bool went_well, int code, std::string text, int text_color, std::string why = {})
      : ok(went_well),
        exit_code(code),
        message(std::move(text)),
        message_color(text_color),
        reason(std::move(why)) {}

  bool ok = false;
  int exit_code = 0;
  std::string message;
  int message_color = -1;
  std::string reason;
  std::string found;
};

// The layouts a door file is read in.
enum class DoorFileKind { kDoorSys, kDoor32, kDorinfo, kChainTxt };

// How a file is read: its layout, and for DORINFOn.DEF the node n names.
struct DoorFileFormat {
  DoorFileKind kind = DoorFileKind::kDoorSys;
  std::uint16_t node = 0;
};

// The format a file of this name (the last part of its path) holding bytes is
// read in: CHAIN.TXT and DORINFOn.DEF (n one of 0-9 or a letter) by their names in
// any letter case, a DOOR32.SYS by its first line, and anything else as a DOOR.SYS.
DoorFileFormat DoorFileFormatOf(std::string_view file_name, std::string_view bytes);

// The path a door file was given as, which the failure messages name, and the path
// of the file actually read, which the reason lines name.
struct DoorFilePaths {
  std::string_view shown;
  std::string_view file;
};

// Parses the bytes of a door file whose last write was at file_written (seconds
// since the epoch), in the format DoorFileFormatOf gives for the last part of path:
// a DOOR.SYS (CR ends its lines, or LF when it holds no CR), a DOOR32.SYS when its
// first line is the single digit 0, 1 or 2, a DORINFOn.DEF or a CHAIN.TXT. path is
// otherwise only used in messages.
DoorFileResult ParseDoorFile(std::string_view bytes, std::int64_t file_written,
                             std::string_view path, DoorInfo& info);

// Parses bytes in the given format; the messages name the paths as DoorFilePaths
// says.
DoorFileResult ParseDoorFileAs(const DoorFileFormat& format, std::string_view bytes,
                               std::int64_t file_written, const DoorFilePaths& paths,
                               DoorInfo& info);

// The last part of a path: what follows its last "/".
std::string_view FileNameOf(std::string_view path);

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

// Finds the door file that given means (FindDoorFile, with sbbs_node the board's
// node directory or empty) and reads it as ReadDoorFile with line_open does. The
// failure messages name the path as given; the reason lines the file found.
DoorFileResult FindAndReadDoorFile(const std::string& given, const std::string& sbbs_node,
                                   DoorInfo& info, ShareState& share,
                                   const DescriptorCheck& line_open);

// The 26 lines of info in the DOOR.SYS layout, each ending with CR LF.
std::string FormatDoorFile(const DoorInfo& info);

// Writes info to path, replacing any file of that name.
DoorFileResult WriteDoorFile(const std::string& path, const DoorInfo& info, ShareState& share);

}  // namespace kerblo
