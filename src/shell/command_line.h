// The game's command line: door file, port number, and a limit in minutes or
// the launcher's marker, read by the rules of the start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo {

// The third argument that marks a run started by the local launcher.
inline constexpr std::string_view kLauncherMarker = "@Fireside";

// Reads text as a whole number: leading blanks skipped, an optional sign, then
// decimal digits to the end of the text. Nothing when it does not read so, or
// lies outside min to max.
std::optional<std::int64_t> ReadWholeNumber(std::string_view text, std::int64_t min,
                                            std::int64_t max);

struct CommandLine {
  enum class Action { kRun, kUsage, kBadPort };
  Action action = Action::kRun;
  bool port_left_off = false;  // fewer than two arguments
  std::string door_file;       // the first argument
  std::string port_text;       // the second argument, as given
  std::uint16_t port = 0;      // 1 to 4 when it reads
  bool launcher_mode = false;
  std::int32_t minutes_limit = 0;  // NoLimit when none was given
};

// args are the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace kerblo
