// DOOR32.SYS on bytes: the 11 lines into DoorInfo, the caller's line named in the
// form a KERBLO_COM<N> value takes.
#include "doorfile/door32_file.h"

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
#include "terminal/number_reader.h"

namespace kerblo {
namespace {

constexpr std::size_t kDoor32Lines = 11;
constexpr char kEndOfFileMark = '\x1a';
constexpr std::int64_t kMaxDescriptor = std::numeric_limits<int>::max();
constexpr std::int64_t kMax16 = 65535;
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
// Descriptors 0 to 2 are the door's own standard input, output and error.
constexpr std::int64_t kFirstInheritedDescriptor = 3;

// Up to the first kDoor32Lines lines, ended by CR LF, LF or a CR alone.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  return SplitDoorFileLines(bytes, kDoor32Lines);
}

// A line holding one decimal number from min to max, blanks around it allowed.
std::optional<std::int64_t> LineNumber(std::string_view line, std::int64_t min, std::int64_t max) {
  NumberRules rules;
  rules.min = min;
  rules.max = max;
  rules.blanks = NumberRules::Blanks::kAround;
  return ReadNumber(line, rules);
}

std::string LineText(std::string_view line) { return DoorFileText(line); }

// Line 4 names the board and its version; WWIV's is "WWIV " and the version.
bool WrittenByWwiv(std::string_view board) {
  board = TrimmedLine(board);
  return board.size() > 5 && SameIgnoringCase(board.substr(0, 5), "WWIV ");
}

}  // namespace

bool IsDoor32File(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
  return first.size() == 1 && first[0] >= '0' && first[0] <= '2';
}

DoorFileResult ParseDoor32File(std::string_view bytes, std::int64_t file_written,
                               std::string_view path, DoorInfo& info) {
  return ParseDoor32File(bytes, file_written, DoorFilePaths{path, path}, info);
}

DoorFileResult ParseDoor32File(std::string_view bytes, std::int64_t file_written,
                               const DoorFilePaths& paths, DoorInfo& info) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  const auto broken = [&](const std::string& what) {
    return WithReason(FormatErrorResult(paths.shown), paths.file, what);
  };
  if (lines.size() < kDoor32Lines) {
    return broken("is a DOOR32.SYS with only " + std::to_string(lines.size()) +
                  (lines.size() == 1 ? " line" : " lines") + ", and the DOOR32.SYS format has 11");
  }
  const auto bad_line = [&](std::size_t number, std::string_view what) {
    return broken("is not in DOOR32.SYS format: line " + std::to_string(number) + " " +
                  QuotedLine(lines[number - 1]) + " " + std::string(what));
  };
  const std::optional<std::int64_t> kind = LineNumber(lines[0], kDoor32Local, kDoor32Telnet);
  if (!kind || lines[0].size() != 1) return bad_line(1, "is no kind of line (0, 1 or 2)");
  const bool local = *kind == kDoor32Local;

  // A local caller's descriptor and speed mean nothing (0 by the format); a line's
  // descriptor is one the board left open beside the standard three, or -1 for a
  // board that hands the line over some other way, and a caller on a line came in
  // at some speed.
  const bool no_connection = !local && TrimmedLine(lines[1]) == "-1";
  const auto descriptor =
      no_connection ? std::optional<std::int64_t>(-1)
                    : LineNumber(lines[1], local ? 0 : kFirstInheritedDescriptor, kMaxDescriptor);
  if (!descriptor) {
    return bad_line(2, local ? "is no descriptor"
                             : "is no descriptor the board left open (3 or more, or -1 for none)");
  }
  const auto speed = LineNumber(lines[2], local ? 0 : 1, kMax32);
  if (!speed)
    return bad_line(3, local ? "is no speed" : "is no speed above 0 for a caller on a line");
  // WWIV writes the time left on line 9 in seconds, not minutes; its files say
  // so by naming the board on line 4 ("WWIV 5.9.0.3512").
  const bool seconds_left = WrittenByWwiv(lines[3]);
  struct NumberLine {
    std::size_t line;
    std::int64_t max;
    const char* what;
  };
  const NumberLine time_line =
      seconds_left ? NumberLine{9, kMax32, "is no number of seconds"}
                   : NumberLine{9, kMax16, "is no number of minutes from 0 to 65535"};
  const NumberLine numbers[] = {
      {5, kMax16, "is no record number from 0 to 65535"},
      {8, kMax16, "is no security level from 0 to 65535"},
      time_line,
      {10, 4, "is no emulation from 0 to 4"},
      {11, kMax16, "is no node number from 0 to 65535"},
  };
  std::int64_t values[12] = {};
  for (const auto& n : numbers) {
    const auto value = LineNumber(lines[n.line - 1], 0, n.max);
    if (!value) return bad_line(n.line, n.what);
    values[n.line] = *value;
  }
  const std::int64_t seconds = seconds_left ? values[9] : values[9] * 60;

  // The rankings and bulletins show the name to every caller: the alias it is,
  // unless the board gave none.
  const std::string_view alias = lines[6];
  DoorInfo read = LauncherDefaults(LineText(alias.empty() ? lines[5] : alias));
  read.PortNumber = 0;  // "COM0:": no serial port of the door's own choosing
  read.ConnectBps = local ? 0 : static_cast<std::int32_t>(*speed);
  read.PortBps = read.ConnectBps;
  read.NodeNumber = static_cast<std::uint16_t>(values[11]);
  read.SecurityLevel = static_cast<std::uint16_t>(values[8]);
  read.MinutesLeft = static_cast<std::uint16_t>(std::min(seconds / 60, kMax16));
  read.SecondsLeft = static_cast<std::int32_t>(seconds);
  read.GraphicsMode = values[10] == 0 ? "NG" : "GR";
  read.UserRecordNumber = static_cast<std::uint16_t>(values[5]);
  read.DoorFileWritten = file_written;
  read.LineFromFile = !no_connection;
  read.PortFromCommandLine = no_connection;
  if (!local && !no_connection) {
    read.LineDescriptor = static_cast<int>(*descriptor);
    read.LineName = (*kind == kDoor32Serial ? "fd:" : "telnet:") + std::to_string(*descriptor);
  }
  info = std::move(read);
  return DoorFileResult(true, 0, {}, -1);
}

}  // namespace kerblo
