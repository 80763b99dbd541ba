// DORINFOn.DEF on bytes: the 12 lines (and the 13th, when there) into DoorInfo,
// the port left to the command line.
#include "doorfile/dorinfo_file.h"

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

// Twelve lines are the caller; a 13th, which some boards leave out, is read
// when it is there.
constexpr std::size_t kDorinfoLines = 12;
constexpr std::size_t kDorinfoMostLines = 13;
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMax16 = 65535;
constexpr std::int64_t kMostMinutes = kMax32 / 60;

// The speed on line 5: "<bps> BAUD" (",N,8,1" and the like follow), or the
// speed alone.
std::optional<std::int64_t> BaudLine(std::string_view line) {
  line = TrimmedLine(line);
  const std::size_t digits = line.find_first_not_of("0123456789");
  if (digits == std::string_view::npos) {
    const auto speed = !line.empty() && line.size() <= 10 ? WholeNumberLine(line) : std::nullopt;
    if (!speed || *speed > kMax32) return std::nullopt;
    return speed;
  }
  if (digits == 0 || digits > 10) return std::nullopt;
  std::string_view rest = line.substr(digits);
  const std::size_t word = rest.find_first_not_of(" \t");
  if (word == 0 || word == std::string_view::npos) return std::nullopt;
  if (!SameIgnoringCase(rest.substr(word, 4), "BAUD")) return std::nullopt;
  const auto speed = WholeNumberLine(line.substr(0, digits));
  if (!speed || *speed > kMax32) return std::nullopt;
  return speed;
}

// Line 4 names the board's own console: COM0 (with or without its colon), or 0.
bool IsLocalPort(std::string_view line) {
  line = TrimmedLine(line);
  return SameIgnoringCase(line, "COM0") || SameIgnoringCase(line, "COM0:") || line == "0";
}

// The first name and the last, unless that is empty, NLN ("no last name") or the
// first name again (a board that writes its one user name on both lines), each
// without the blanks around it; cut to 255 characters with no blank left at its end.
std::string CallerName(std::string_view first, std::string_view last) {
  std::string name(TrimmedLine(first));
  last = TrimmedLine(last);
  if (!last.empty() && last != "NLN" && last != name) {
    if (!name.empty()) name += ' ';
    name.append(last);
  }
  return std::string(TrimmedLine(DoorFileText(name)));
}

}  // namespace

DoorFileResult ParseDorinfoFile(std::string_view bytes, std::uint16_t node,
                                std::int64_t file_written, const DoorFilePaths& paths,
                                DoorInfo& info) {
  const std::vector<std::string_view> lines = SplitDoorFileLines(bytes, kDorinfoMostLines);
  const auto broken = [&](const std::string& what) {
    return WithReason(FormatErrorResult(paths.shown), paths.file, what);
  };
  if (lines.size() < kDorinfoLines) {
    return broken("is a DORINFO file with only " + std::to_string(lines.size()) +
                  (lines.size() == 1 ? " line" : " lines") + ", and the DORINFO format has 12");
  }
  const auto bad_line = [&](std::size_t number, std::string_view what) {
    return broken("is not in DORINFO format: line " + std::to_string(number) + " " +
                  QuotedLine(lines[number - 1]) + " " + std::string(what));
  };

  const std::optional<std::int64_t> speed = BaudLine(lines[4]);
  if (!speed) return bad_line(5, "is not \"<bps> BAUD,...\" nor a speed");
  std::int64_t numbers[4] = {};
  // Line 13, when there and not blank, is a number like the three before it.
  const bool thirteenth = lines.size() == kDorinfoMostLines && !TrimmedLine(lines[12]).empty();
  for (std::size_t number = 10; number <= (thirteenth ? 13 : 12); ++number) {
    const auto value = WholeNumberLine(lines[number - 1]);
    if (!value) return bad_line(number, "is no number");
    numbers[number - 10] = *value;
  }
  // The minutes left, as seconds, must fit the door's 32-bit count of them.
  if (numbers[2] < -kMostMinutes || numbers[2] > kMostMinutes) {
    return bad_line(12, "is more minutes than the door can count");
  }
  const bool local = IsLocalPort(lines[3]);
  if (!local && *speed == 0) return bad_line(5, "gives no speed for a caller on a line");
  const std::int64_t minutes = numbers[2];

  DoorInfo read = LauncherDefaults(CallerName(lines[6], lines[7]));
  read.PortNumber = 0;
  read.PortFromCommandLine = true;
  read.ConnectBps = local ? 0 : static_cast<std::int32_t>(*speed);
  read.PortBps = read.ConnectBps;
  read.NodeNumber = node;
  read.CallingFrom = DoorFileText(lines[8]);
  read.GraphicsMode = numbers[0] != 0 ? "GR" : "NG";
  read.SecurityLevel = static_cast<std::uint16_t>(numbers[1]);  // the low 16 bits
  read.MinutesLeft = static_cast<std::uint16_t>(std::clamp<std::int64_t>(minutes, 0, kMax16));
  read.SecondsLeft = static_cast<std::int32_t>(minutes * 60);
  read.DoorFileWritten = file_written;
  info = std::move(read);
  return DoorFileResult(true, 0, {}, -1);
}

}  // namespace kerblo
