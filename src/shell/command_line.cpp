// The command-line rules.
#include "shell/command_line.h"

#include "door/door.h"
#include "terminal/number_reader.h"

namespace kerblo {

std::optional<std::int64_t> ReadWholeNumber(std::string_view text, std::int64_t min,
                                            std::int64_t max) {
  NumberRules rules;
  rules.min = min;
  rules.max = max;
  rules.blanks = NumberRules::Blanks::kSpacesBefore;
  rules.sign = true;
  return ReadNumber(text, rules);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (!args.empty()) line.door_file = args[0];
  if (args.size() < 2) {
    line.port_left_off = true;
    line.action = CommandLine::Action::kUsage;
    return line;
  }
  // The port is looked at before the usage request: "/? 7" is a bad port.
  line.port_text = args[1];
  const auto port = ReadWholeNumber(args[1], INT16_MIN, INT16_MAX);
  if (!port || *port < 1 || *port > 4) {
    line.action = CommandLine::Action::kBadPort;
    return line;
  }
  line.port = static_cast<std::uint16_t>(*port);
  if (args[0] == "/?") {
    line.action = CommandLine::Action::kUsage;
    return line;
  }
  line.launcher_mode = args.size() == 3 && args[2] == kLauncherMarker;
  // A third argument that does not read as a number counts as 0: no limit.
  const std::int64_t minutes =
      args.size() >= 3 ? ReadWholeNumber(args[2], INT32_MIN, INT32_MAX).value_or(0) : 0;
  line.minutes_limit = minutes == 0 ? NoLimit : static_cast<std::int32_t>(minutes);
  return line;
}

}  // namespace kerblo
