// CHAIN.TXT on bytes: the lines the door uses into DoorInfo, the port left to the
// command line.
#include "doorfile/chain_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doorfile/door_file_lines.h"
#include "doorfile/door_file_messages.h"

namespace kerblo {
namespace {

constexpr std::size_t kChainLines = 22;
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMax16 = 65535;
constexpr std::size_t kSecondsLine = 16;

// The two layouts of the lines after the log of the day (line 19). One has a
// second log on line 20, the speed on 21 and the COM port on 22; WWIV 5 writes
// the speed on 20, the port on 21 and the board's name on 22. Line 22 being a
// number is what tells them apart.
struct ChainLayout {
  std::size_t speed_line;
  std::size_t port_line;
};
constexpr ChainLayout kSpeedOn21{21, 22};
constexpr ChainLayout kSpeedOn20{20, 21};

// The lines that hold numbers in both layouts, by number; 16, the seconds
// left, may be written with a fraction.
constexpr std::size_t kNumberLines[] = {1, 9, 10, 11, 14, 16};

// A line as written, less any CR left at its end by a board that ended only some
// of its lines with CR LF.
std::string_view WithoutStrayCr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

DoorFileResult ParseChainFile(std::string_view bytes, std::int64_t file_written,
                              const DoorFilePaths& paths, DoorInfo& info) {
  const std::vector<std::string_view> lines = SplitDoorFileLines(bytes, kChainLines);
  const auto broken = [&](const std::string& what) {
    return WithReason(FormatErrorResult(paths.shown), paths.file, what);
  };
  if (lines.size() < kChainLines) {
    return broken("is a CHAIN.TXT with only " + std::to_string(lines.size()) +
                  (lines.size() == 1 ? " line" : " lines") + ", and the CHAIN.TXT format has 22");
  }
  const auto bad_line = [&](std::size_t number, std::string_view what) {
    return broken("is not in CHAIN.TXT format: line " + std::to_string(number) + " " +
                  QuotedLine(lines[number - 1]) + " " + std::string(what));
  };

  const ChainLayout layout =
      WholeNumberLine(lines[kSpeedOn21.port_line - 1]).has_value() ? kSpeedOn21 : kSpeedOn20;
  std::int64_t numbers[23] = {};
  for (const std::size_t number : kNumberLines) {
    const auto value = WholeNumberLine(lines[number - 1], number == kSecondsLine);
    if (!value) return bad_line(number, "is no number");
    numbers[number] = *value;
  }
  // The speed line: KB for a caller at the board's keyboard, else the caller's
  // speed. (Blanks around it, a stray CR among them, are not part of it.)
  const std::string_view speed_line = TrimmedLine(lines[layout.speed_line - 1]);
  const bool local = SameIgnoringCase(speed_line, "KB");
  std::int64_t speed = 0;
  if (!local) {
    const auto value = WholeNumberLine(speed_line);
    if (!value || *value < 1 || *value > kMax32) {
      return bad_line(layout.speed_line, "is neither KB nor a speed");
    }
    speed = *value;
  }
  if (!WholeNumberLine(lines[layout.port_line - 1]))
    return bad_line(layout.port_line, "is no number");
  const std::int64_t seconds = std::clamp<std::int64_t>(numbers[kSecondsLine], 0, kMax32);

  // The rankings and bulletins show the name to every caller: the alias it is,
  // unless the board gave none.
  const std::string_view alias = WithoutStrayCr(lines[1]);
  const std::string_view real_name = WithoutStrayCr(lines[2]);
  DoorInfo read = LauncherDefaults(DoorFileText(alias.empty() ? real_name : alias));
  read.PortNumber = 0;
  read.PortFromCommandLine = true;
  read.ConnectBps = static_cast<std::int32_t>(speed);
  read.PortBps = read.ConnectBps;
  read.NodeNumber = 1;
  read.SecurityLevel = static_cast<std::uint16_t>(numbers[11]);  // the low 16 bits
  read.SecondsLeft = static_cast<std::int32_t>(seconds);
  read.MinutesLeft = static_cast<std::uint16_t>(std::min(seconds / 60, kMax16));
  read.GraphicsMode = numbers[14] != 0 ? "GR" : "NG";
  read.UserRecordNumber = static_cast<std::uint16_t>(numbers[1]);
  read.DoorFileWritten = file_written;
  info = std::move(read);
  return DoorFileResult(true, 0, {}, -1);
}

}  // namespace kerblo
