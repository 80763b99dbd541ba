// The texts of the door-file failures.
#include "doorfile/door_file_messages.h"

#include <string>
#include <utility>

#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

// "■ " + before + "\"" + path + "\"." with the path exactly as it was given.
DoorFileResult Failure(int exit_code, std::string_view before, std::string_view path, int color) {
  std::string message = Cp437FromUtf8("■ ");
  message.append(before);
  message.append("\"");
  message.append(path);
  message.append("\".");
  return DoorFileResult{false, exit_code, std::move(message), color};
}

}  // namespace

DoorFileResult OpenErrorResult(std::string_view path) {
  return Failure(1, "Unable to open ", path, ColorNumber(PcColor::kWhite));
}

DoorFileResult FormatErrorResult(std::string_view path) {
  return Failure(2, "Error in DOOR.SYS format in ", path, -1);
}

DoorFileResult ComportErrorResult(std::string_view path) {
  return Failure(3, "Error determining Comport from ", path, -1);
}

DoorFileResult WriteErrorResult(std::string_view path, int dos_error) {
  return Failure(dos_error, "Error writing ", path, ColorNumber(PcColor::kWhite));
}

}  // namespace kerblo
