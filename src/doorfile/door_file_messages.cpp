// The texts of the door-file failures.
#include "doorfile/door_file_messages.h"

#include <string>
#include <utility>

#include "platform/exit_codes.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

// "■ " + before + "\"" + path + "\"." with the path exactly as it was given.
DoorFileResult Failure(int exit_code, std::string_view before, std::string_view path, int color) {
  // Only the square is converted; the path's bytes are appended as they are.
  std::string message = Cp437FromUtf8("■ ");
  message.append(before);
  message.append("\"");
  message.append(path);
  message.append("\".");
  return DoorFileResult(false, exit_code, std::move(message), color);
}

}  // namespace

DoorFileResult OpenErrorResult(std::string_view path) {
  return Failure(kExitDoorFileNotOpened, "Unable to open ", path, ColorNumber(PcColor::kWhite));
}

DoorFileResult FormatErrorResult(std::string_view path) {
  // The text is the same for each layout and for a failed read, so callers add the cause with
  // WithReason.
  return Failure(kExitDoorFileFormat, "Error in DOOR.SYS format in ", path, -1);
}

DoorFileResult ComportErrorResult(std::string_view path) {
  return Failure(kExitDoorFileComport, "Error determining Comport from ", path, -1);
}

DoorFileResult WriteErrorResult(std::string_view path, int dos_error) {
  // The result is a failure even for a dos_error of 0, so WriteDoorFile calls this only with a
  // nonzero one.
  return Failure(dos_error, "Error writing ", path, ColorNumber(PcColor::kWhite));
}

std::string ReasonLine(std::string_view file, std::string_view what) {
  // The full stop is added here, so what comes without one.
  std::string line = "  \"";
  line.append(file);
  line.append("\" ");
  line.append(what);
  line.append(".");
  return line;
}

DoorFileResult WithReason(DoorFileResult result, std::string_view file, std::string_view what) {
  // Only the reason changes: the message keeps the path as given, while file may be the one a
  // search found.
  result.reason = ReasonLine(file, what);
  return result;
}

std::string QuotedLine(std::string_view line) {
  constexpr std::size_t kMostShown = 40;
  std::string quoted = "\"";
  quoted.append(line.substr(0, kMostShown));
  // The dots come on top of the 40 characters: a line of 40 is shown whole, one of 41 loses its
  // last character and gains "...".
  if (line.size() > kMostShown) quoted.append("...");
  quoted.append("\"");
  return quoted;
}

}  // namespace kerblo
