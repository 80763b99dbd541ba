// Lines, numbers and texts of the line-by-line door files.
#include "doorfile/door_file_lines.h"

#include <algorithm>

namespace kerblo {
namespace {

constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMostDigits = 18;  // always within 64 bits
constexpr char kEndOfFileMark = '\x1a';

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string_view> SplitDoorFileLines(std::string_view bytes, std::size_t most) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string_view> lines;
  while (!bytes.empty() && lines.size() < most) {
    const std::size_t end = bytes.find_first_of("\r\n");
    lines.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool cr_lf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    bytes.remove_prefix(end + (cr_lf ? 2 : 1));
  }
  return lines;
}

std::string_view TrimmedLine(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

std::optional<std::int64_t> WholeNumberLine(std::string_view line, bool fraction) {
  line = TrimmedLine(line);
  bool negative = false;
  if (!line.empty() && (line.front() == '-' || line.front() == '+')) {
    negative = line.front() == '-';
    line.remove_prefix(1);
  }
  const std::size_t digits =
      static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), IsDigit) - line.begin());
  if (digits == 0 || digits > kMostDigits) return std::nullopt;
  std::string_view rest = line.substr(digits);
  if (fraction && !rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    if (!std::all_of(rest.begin(), rest.end(), IsDigit)) return std::nullopt;
    rest = {};
  }
  if (!rest.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : line.substr(0, digits)) value = value * 10 + (c - '0');
  return negative ? -value : value;
}

std::string DoorFileText(std::string_view line) { return std::string(line.substr(0, kMaxText)); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

}  // namespace kerblo
