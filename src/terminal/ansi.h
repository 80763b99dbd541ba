// Every escape sequence the program sends is built here, by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kerblo {

// The PC's sixteen text colours, by the numbers the PC gives them.
enum class PcColor : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

constexpr int ColorNumber(PcColor color) { return static_cast<int>(color); }

}  // namespace kerblo

namespace kerblo::ansi {

inline constexpr char kEsc = '\x1b';

// The caller's sixteen PC colours ("\e[0;34m" for blue ...); empty outside 0-15.
std::string Color(int pc_color);
// Background colour 0-7 ("\e[41m" for red).
std::string Background(int pc_color);
// Cursor to column, row (1-based): "\e[row;colH".
std::string CursorTo(int column, int row);
std::string CursorDown(int lines);       // "\e[nB", "\e[B" for one
std::string CursorDownCount(int lines);  // "\e[nB" with the count always written ("\e[1B")
// Foreground and background in one sequence: "\e[1;37;41m" for white (15) on red (4).
std::string ColorOn(int pc_color, int background);
inline std::string ClearScreen() { return "\x1b[2J"; }
// The bytes with a cursor home after every clear screen: the PC's ANSI driver
// homes the cursor when it clears, today's terminals leave it where it was.
std::string HomeAfterClears(std::string bytes);
inline std::string EraseToEndOfLine() { return "\x1b[K"; }
// Erases from the cursor to the end of the screen.
inline std::string EraseToEndOfScreen() { return "\x1b[J"; }
inline std::string SaveCursor() { return "\x1b[s"; }
inline std::string RestoreCursor() { return "\x1b[u"; }
inline std::string Reset() { return "\x1b[0m"; }

// The full SGR for a PC text attribute, as the local terminal draws the model.
std::string Attribute(std::uint8_t attr);
// Scroll region rows top to bottom (the launcher's text window).
std::string ScrollRegion(int top, int bottom);
// No scroll region: the whole terminal scrolls again. Moves the cursor home.
inline std::string ResetScrollRegion() { return "\x1b[r"; }
// Saving and restoring the cursor with its attributes, across a scroll-region
// change (which homes the cursor).
inline std::string SaveCursorState() { return {kEsc, '7'}; }
inline std::string RestoreCursorState() { return {kEsc, '8'}; }
// Select Graphic Rendition with the given parameters: Sgr({1, 37, 42}) is
// "\e[1;37;42m".
std::string Sgr(std::initializer_list<int> params);

}  // namespace kerblo::ansi
