// The door-file failures as the sysop sees them: each line, its colour and the
// program's exit code. Shared by the byte parser and the file reader and writer.
#pragma once

#include <string>
#include <string_view>

#include "doorfile/door_file.h"

namespace kerblo {

// Exit code 1, in white: the file cannot be opened, or cannot be created.
DoorFileResult OpenErrorResult(std::string_view path);
// Exit code 2, in the current colour: an input error in one of the 26 lines.
DoorFileResult FormatErrorResult(std::string_view path);
// Exit code 3, in the current colour: line 1 names no port digit.
DoorFileResult ComportErrorResult(std::string_view path);
// A failed write or close while writing the file: the DOS error is the exit code.
DoorFileResult WriteErrorResult(std::string_view path, int dos_error);

// The sysop's plain-words line below the failure message: two blanks, the file in double
// quotes, what is wrong with it and a full stop, as in
//   "node1/CHAIN.TXT" is a CHAIN.TXT with only 12 lines.
std::string ReasonLine(std::string_view file, std::string_view what);

// result with the reason line for file and what.
DoorFileResult WithReason(DoorFileResult result, std::string_view file, std::string_view what);

// A door file's line as a reason quotes it: in double quotes, cut to 40 characters.
std::string QuotedLine(std::string_view line);

}  // namespace kerblo
