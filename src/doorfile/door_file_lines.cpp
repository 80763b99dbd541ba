// Lines, numbers and texts of the line-by-line door files.
#include "doorfile/door_file_lines.h"

#include <algorithm>

#include "terminal/number_reader.h"

namespace kerblo {
namespace {

// Cuts the bytes of a door file into lines and turns single lines into numbers, texts or trimmed
// views. Splitting and trimming copy nothing, so their views hold only while the caller's buffer
// lives; DoorFileText makes an owned string. No state is shared between calls.
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMostDigits = 18;  // always within 64 bits
constexpr char kEndOfFileMark = '\x1a';

// Without the cast, bytes above 127 would count as blanks where char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::vector<std::string_view> SplitDoorFileLines(std::string_view bytes, std::size_t most) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string_view> lines;
  while (!bytes.empty() && lines.size() < most) {
    // "A\r\n\nB" gives "A", "" and "B": the CR LF goes as one end, the lone LF then ends an empty
    // line.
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
  NumberRules rules;
  rules.blanks = NumberRules::Blanks::kAround;
  rules.sign = true;
  rules.fraction = fraction;
  rules.most_digits = kMostDigits;
  return ReadNumber(line, rules);
}

std::string DoorFileText(std::string_view line) { return std::string(line.substr(0, kMaxText)); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

}  // namespace kerblo
