// The named escape sequences.
#include "terminal/ansi.h"

namespace kerblo::ansi {
namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) as ANSI digits.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

std::string Color(int pc_color) {
  // A number out of range gives an empty string, so writing it changes nothing.
  if (pc_color < 0 || pc_color > 15) return "";
  // A dark colour begins with 0, which also clears the background, so send Background after it.
  // Color(12) is bright red, ESC[1;31m.
  return std::string("\x1b[") + (pc_color >= 8 ? "1" : "0") + ";3" +
         std::to_string(kPcToAnsi[pc_color & 7]) + "m";
}

std::string Background(int pc_color) {
  // Only the low three bits count, so 12 gives the same red as 4.
  return "\x1b[4" + std::to_string(kPcToAnsi[pc_color & 7]) + "m";
}

std::string CursorTo(int column, int row) {
  // The sequence takes the row first: column 63, row 3 becomes ESC[3;63H.
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string CursorDown(int lines) {
  return lines == 1 ? std::string("\x1b[B") : "\x1b[" + std::to_string(lines) + "B";
}

std::string CursorDownCount(int lines) { return "\x1b[" + std::to_string(lines) + "B"; }

std::string ColorOn(int pc_color, int background) {
  return std::string("\x1b[") + (pc_color >= 8 ? "1" : "0") + ";3" +
         std::to_string(kPcToAnsi[pc_color & 7]) + ";4" +
         std::to_string(kPcToAnsi[background & 7]) + "m";
}

// Bits 0 to 2 are the foreground, 3 bright, 4 to 6 the background and 7 blink: 0x1F gives
// ESC[0;1;37;44m.
std::string Attribute(std::uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  s += ";3" + std::to_string(kPcToAnsi[attr & 7]);
  s += ";4" + std::to_string(kPcToAnsi[(attr >> 4) & 7]);
  return s + "m";
}

std::string ScrollRegion(int top, int bottom) {
  return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

// An empty list gives ESC[m, which terminals treat as a reset.
std::string Sgr(std::initializer_list<int> params) {
  std::string s = "\x1b[";
  bool first = true;
  for (int p : params) {
    if (!first) s += ';';
    s += std::to_string(p);
    first = false;
  }
  return s + "m";
}

std::string HomeAfterClears(std::string bytes) {
  const std::string clear = ClearScreen();
  const std::string home = CursorTo(1, 1);
  // The search resumes after the inserted home sequence, so each clear is handled once.
  for (std::size_t at = bytes.find(clear); at != std::string::npos;
       at = bytes.find(clear, at + clear.size() + home.size())) {
    bytes.insert(at + clear.size(), home);
  }
  return bytes;
}

}  // namespace kerblo::ansi
