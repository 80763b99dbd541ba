// The door-file parse invariants.
#include "support/door_file_check.h"

#include <cstdint>
#include <initializer_list>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo::testing {
namespace {

constexpr std::int32_t kFileTime = 43210;

std::string CheckTexts(const DoorInfo& info) {
  for (const std::string* text :
       {&info.PortText, &info.ScreenDisplay, &info.PrinterToggle, &info.PageBell, &info.CallerAlarm,
        &info.CallerName, &info.CallingFrom, &info.HomePhone, &info.WorkPhone, &info.Password,
        &info.LastCallDate, &info.GraphicsMode, &info.ExpertMode, &info.Conferences,
        &info.ExpirationDate}) {
    if (text->size() > 255) return "a text of " + std::to_string(text->size()) + " characters";
    if (text->find('\r') != std::string::npos) return "a text holding a CR";
  }
  return {};
}

}  // namespace

std::string CheckDoorFileParse(std::string_view bytes) {
  DoorInfo info;
  info.CallerName = "before";
  const DoorFileResult result = ParseDoorFile(bytes, kFileTime, "DOOR.SYS", info);
  if (!result.ok) {
    if (result.exit_code != 2 && result.exit_code != 3) {
      return "failed with exit code " + std::to_string(result.exit_code);
    }
    if (result.message.rfind("\xfe ", 0) != 0) return "a failure message without its mark";
    if (info.CallerName != "before") return "a failed parse filled the record";
    return {};
  }
  if (result.exit_code != 0 || !result.message.empty()) return "a success with an error";
  if (std::string broken = CheckTexts(info); !broken.empty()) return broken;
  if (info.PortNumber > 9) return "port " + std::to_string(info.PortNumber);
  if (info.PortText.size() < 4 || info.PortText[3] - '0' != info.PortNumber) {
    return "a port not from the fourth character of line 1";
  }
  if (info.PortNumber == 0 && info.ConnectBps != 0) return "port 0 with a connect speed";
  if (info.DoorFileTime != kFileTime) return "the file time was not kept";

  const std::string written = FormatDoorFile(info);
  DoorInfo again;
  const DoorFileResult reread = ParseDoorFile(written, kFileTime, "DOOR.SYS", again);
  if (!reread.ok) return "the written file does not read back: " + reread.message;
  if (FormatDoorFile(again) != written || again.PortNumber != info.PortNumber) {
    return "the written file reads back different";
  }
  return {};
}

}  // namespace kerblo::testing
