// NumberText, MinutesText, PadText and friends.
#include "terminal/text_util.h"

namespace kerblo {

std::string NumberText(std::int32_t n) {
  // Digits are laid down from the right, with a comma before every fourth one.
  std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
  char buffer[16];
  int pos = sizeof buffer;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) buffer[--pos] = ',';
    buffer[--pos] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (n < 0) buffer[--pos] = '-';
  return std::string(buffer + pos, sizeof buffer - pos);
}

std::string MinutesText(std::int32_t seconds) {
  // Whole tenths of a minute, halves rounded away from zero, in integers so that
  // every half rounds the same way and no locale can change the point.
  const std::int64_t magnitude = seconds < 0 ? -static_cast<std::int64_t>(seconds) : seconds;
  const std::int64_t tenths = (magnitude * 10 + 30) / 60;
  std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return seconds < 0 && tenths > 0 ? "-" + text : text;
}

std::string PadText(std::string_view text, std::uint8_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(text) + std::string(width - text.size(), ' ');
}

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool ForEachSettingLine(std::string_view text,
                        const std::function<bool(const SettingLine&)>& take) {
  SettingLine setting;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    setting.line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++setting.number;
    if (setting.line.empty() || setting.line.front() == '#') continue;
    const std::size_t equals = setting.line.find('=');
    setting.has_equals = equals != std::string_view::npos;
    setting.name = TrimBlanks(setting.line.substr(0, equals));
    setting.value = setting.has_equals ? TrimBlanks(setting.line.substr(equals + 1)) : "";
    if (!take(setting)) return false;
  }
  return true;
}

}  // namespace kerblo
