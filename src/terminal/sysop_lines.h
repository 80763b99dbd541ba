// The sysop's own lines before a visit begins (version, usage, door-file and port
// messages): written at the terminal's cursor line by line, as any command's
// output is, never drawn with positioning sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kerblo {

class TerminalSink;

// Where the sysop's lines go and how they look there.
struct SysopStream {
  TerminalSink* sink = nullptr;  // null: the lines go nowhere
  bool utf8 = false;             // CP437 shown as UTF-8 glyphs (the locale uses UTF-8)
  bool colours = false;          // each line in its PC colour, attributes reset at its end
  bool cr_lf = false;            // lines end CR LF (a terminal, perhaps in raw mode); else LF
};

class SysopLines {
 public:
  explicit SysopLines(SysopStream stream) : stream_(stream) {}

  // Adds direct-console text shown in the PC attribute attr. Each LF ends a line
  // and sends it; CR is dropped (the stream has its own line end) and the other
  // control bytes show as blanks, as the PC screen shows them. False when the
  // stream did not take a line.
  bool Write(std::string_view cp437, std::uint8_t attr);

 private:
  bool SendLine();

  SysopStream stream_;
  std::string pending_;  // the line so far, ready to send but for its end
  int color_ = -1;       // the colour pending_ was last switched to; -1: none yet
};

}  // namespace kerblo
