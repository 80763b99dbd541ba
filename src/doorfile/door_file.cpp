// The DOOR.SYS layout on bytes: reading the 26 lines into DoorInfo (or handing a
// DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT to its own reader), writing them back
// out, and the launcher's defaults.
#include "doorfile/door_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "doorfile/chain_file.h"
#include "doorfile/door32_file.h"
#include "doorfile/door_file_lines.h"
#include "doorfile/door_file_messages.h"
#include "doorfile/dorinfo_file.h"
#include "terminal/number_reader.h"

namespace kerblo {
namespace {

constexpr std::size_t kMaxText = 255;
constexpr char kEndOfFileMark = '\x1a';

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A whole number as a door file writes it: an optional sign and decimal digits,
// or "$" and hexadecimal digits, within the signed 32-bit range.
bool ParseNumber(std::string_view token, std::int32_t& value) {
  NumberRules rules;
  rules.min = std::numeric_limits<std::int32_t>::min();
  rules.max = std::numeric_limits<std::int32_t>::max();
  rules.sign = true;
  rules.dollar_hex = true;
  const std::optional<std::int64_t> number = ReadNumber(token, rules);
  if (!number) return false;
  value = static_cast<std::int32_t>(*number);
  return true;
}

// Reads the file's lines the way a text file is read: a line ends at CR (an LF
// right after it belongs to the line end), and byte 26 ends the file. A file
// with no CR at all, as Unix boards write it, has its lines end at LF instead.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes)
      : data_(bytes.substr(0, bytes.find(kEndOfFileMark))),
        line_end_(data_.find('\r') == std::string_view::npos ? '\n' : '\r') {}

  // The line's first 255 characters; the rest of the line is passed over.
  std::string ReadText() {
    const std::size_t end = LineEnd();
    std::string text(data_.substr(pos_, std::min(end - pos_, kMaxText)));
    pos_ = end;
    SkipLineEnd();
    return text;
  }

  // One number, which may stand on a later line when this one is blank; the rest
  // of its line is passed over. At the end of the file the number is 0. False on
  // an input error, whose line and word BadLine and BadWord then give.
  bool ReadNumber(std::int32_t& value) {
    value = 0;
    while (pos_ < data_.size() && IsBlank(data_[pos_])) {
      if (data_[pos_] == line_end_) ++line_;
      ++pos_;
    }
    if (pos_ >= data_.size()) return true;
    const std::size_t start = pos_;
    while (pos_ < data_.size() && !IsBlank(data_[pos_])) ++pos_;
    const std::string_view word = data_.substr(start, pos_ - start);
    const bool ok = ParseNumber(word, value);
    if (!ok && bad_line_ == 0) {
      bad_line_ = line_;
      bad_word_ = word;
    }
    pos_ = LineEnd();
    SkipLineEnd();
    return ok;
  }

  // The line (counted from 1) and the word of the first number that did not read.
  std::size_t BadLine() const { return bad_line_; }
  std::string_view BadWord() const { return bad_word_; }

 private:
  std::size_t LineEnd() const {
    const std::size_t end = data_.find(line_end_, pos_);
    return end == std::string_view::npos ? data_.size() : end;
  }
  void SkipLineEnd() {
    if (pos_ < data_.size() && data_[pos_] == line_end_) {
      ++pos_;
      ++line_;
    }
    if (line_end_ == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }

  std::string_view data_;
  char line_end_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t bad_line_ = 0;
  std::string_view bad_word_;
};

// A DORINFOn.DEF's n: 1 to 9 for their nodes, 0 for node 10, A to Z (in any
// case) for nodes 11 to 36. 0 when name is no DORINFOn.DEF.
std::uint16_t DorinfoNode(std::string_view name) {
  if (name.size() != 12 || !SameIgnoringCase(name.substr(0, 7), "DORINFO") ||
      !SameIgnoringCase(name.substr(8), ".DEF")) {
    return 0;
  }
  const char n = UpperAscii(name[7]);
  if (n >= '1' && n <= '9') return static_cast<std::uint16_t>(n - '0');
  if (n == '0') return 10;
  if (n >= 'A' && n <= 'Z') return static_cast<std::uint16_t>(n - 'A' + 11);
  return 0;
}

DoorFileResult ParseDoorSys(std::string_view bytes, std::int64_t file_written,
                            const DoorFilePaths& paths, DoorInfo& info);

// A text as the layout can hold it: up to its first CR or end-of-file mark (which
// would end its line or the file), at most 255 characters.
std::string_view WritableText(const std::string& text) {
  std::string_view view(text);
  view = view.substr(0, view.find_first_of("\r\x1a"));
  return view.substr(0, kMaxText);
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

DoorFileFormat DoorFileFormatOf(std::string_view file_name, std::string_view bytes) {
  if (SameIgnoringCase(file_name, "CHAIN.TXT")) return {DoorFileKind::kChainTxt, 1};
  if (const std::uint16_t node = DorinfoNode(file_name); node != 0) {
    return {DoorFileKind::kDorinfo, node};
  }
  if (IsDoor32File(bytes)) return {DoorFileKind::kDoor32, 0};
  return {DoorFileKind::kDoorSys, 0};
}

DoorFileResult ParseDoorFile(std::string_view bytes, std::int64_t file_written,
                             std::string_view path, DoorInfo& info) {
  return ParseDoorFileAs(DoorFileFormatOf(FileNameOf(path), bytes), bytes, file_written,
                         {path, path}, info);
}

DoorFileResult ParseDoorFileAs(const DoorFileFormat& format, std::string_view bytes,
                               std::int64_t file_written, const DoorFilePaths& paths,
                               DoorInfo& info) {
  switch (format.kind) {
    case DoorFileKind::kDoor32:
      return ParseDoor32File(bytes, file_written, paths, info);
    case DoorFileKind::kDorinfo:
      return ParseDorinfoFile(bytes, format.node, file_written, paths, info);
    case DoorFileKind::kChainTxt:
      return ParseChainFile(bytes, file_written, paths, info);
    case DoorFileKind::kDoorSys:
      break;
  }
  return ParseDoorSys(bytes, file_written, paths, info);
}

namespace {

DoorFileResult ParseDoorSys(std::string_view bytes, std::int64_t file_written,
                            const DoorFilePaths& paths, DoorInfo& info) {
  // Exactly 26 lines are read, in this order; whatever follows them is ignored.
  LineReader reader(bytes);
  DoorInfo read;
  bool input_error = false;
  const auto number32 = [&](std::int32_t& field) {
    if (!reader.ReadNumber(field)) input_error = true;
  };
  const auto number16 = [&](std::uint16_t& field) {
    std::int32_t value = 0;
    if (!reader.ReadNumber(value)) input_error = true;
    field = static_cast<std::uint16_t>(value);  // the low 16 bits
  };
  const auto text = [&](std::string& field) { field = reader.ReadText(); };

  text(read.PortText);
  number32(read.ConnectBps);
  number16(read.DataBits);
  number16(read.NodeNumber);
  number32(read.PortBps);
  text(read.ScreenDisplay);
  text(read.PrinterToggle);
  text(read.PageBell);
  text(read.CallerAlarm);
  text(read.CallerName);
  text(read.CallingFrom);
  text(read.HomePhone);
  text(read.WorkPhone);
  text(read.Password);
  number16(read.SecurityLevel);
  number16(read.TimesOn);
  text(read.LastCallDate);
  number32(read.SecondsLeft);
  number16(read.MinutesLeft);
  text(read.GraphicsMode);
  number16(read.PageLength);
  text(read.ExpertMode);
  text(read.Conferences);
  number16(read.LastConference);
  text(read.ExpirationDate);
  number16(read.UserRecordNumber);
  read.DoorFileWritten = file_written;

  if (input_error) {
    return WithReason(FormatErrorResult(paths.shown), paths.file,
                      "is not in DOOR.SYS format: line " + std::to_string(reader.BadLine()) +
                          " holds " + QuotedLine(reader.BadWord()) + " where a number belongs");
  }

  const char port_char = read.PortText.size() >= 4 ? read.PortText[3] : '\0';
  if (port_char < '0' || port_char > '9') {
    return WithReason(ComportErrorResult(paths.shown), paths.file,
                      bytes.empty() ? std::string("is empty")
                                    : "is a DOOR.SYS whose line 1 " + QuotedLine(read.PortText) +
                                          " names no COM port (as COM1: does)");
  }
  read.PortNumber = static_cast<std::uint16_t>(port_char - '0');
  if (read.PortNumber == 0) read.ConnectBps = 0;

  info = std::move(read);
  return DoorFileResult(true, 0, {}, -1);
}

}  // namespace

std::string FormatDoorFile(const DoorInfo& info) {
  std::string out;
  const auto line = [&](std::string_view value) {
    out.append(value);
    out.append("\r\n");
  };
  const auto text = [&](const std::string& value) { line(WritableText(value)); };
  const auto number = [&](auto value) { line(std::to_string(value)); };

  text(info.PortText);
  number(info.ConnectBps);
  number(info.DataBits);
  number(info.NodeNumber);
  number(info.PortBps);
  text(info.ScreenDisplay);
  text(info.PrinterToggle);
  text(info.PageBell);
  text(info.CallerAlarm);
  text(info.CallerName);
  text(info.CallingFrom);
  text(info.HomePhone);
  text(info.WorkPhone);
  text(info.Password);
  number(info.SecurityLevel);
  number(info.TimesOn);
  text(info.LastCallDate);
  number(info.SecondsLeft);
  number(info.MinutesLeft);
  text(info.GraphicsMode);
  number(info.PageLength);
  text(info.ExpertMode);
  text(info.Conferences);
  number(info.LastConference);
  text(info.ExpirationDate);
  number(info.UserRecordNumber);
  return out;
}

DoorInfo LauncherDefaults(const std::string& caller_name) {
  DoorInfo info;
  info.PortNumber = 1;  // not written; the launcher's first port question starts here
  info.PortText = "COM0:";
  info.ConnectBps = 0;
  info.DataBits = 8;
  info.NodeNumber = 1;
  info.PortBps = 0;
  info.ScreenDisplay = "Y";
  info.PrinterToggle = "N";
  info.PageBell = "N";
  info.CallerAlarm = "N";
  info.CallerName = caller_name;
  info.CallingFrom = "My House";
  info.HomePhone = "My Phone";
  info.WorkPhone = "My Bus Phone";
  info.Password = "";
  info.SecurityLevel = 999;
  info.TimesOn = 1;
  info.LastCallDate = "01/01/80";
  info.SecondsLeft = 6000;
  info.MinutesLeft = 100;
  info.GraphicsMode = "NG";  // plain text until the launcher's colour test says otherwise
  info.PageLength = 24;
  info.ExpertMode = "Y";
  info.Conferences = "1,";
  info.LastConference = 1;
  info.ExpirationDate = "01/01/99";
  info.UserRecordNumber = 0;
  return info;
}

}  // namespace kerblo
