// Plain lines for the sysop: text, colour and a line end, nothing else.
#include "terminal/sysop_lines.h"

#include "terminal/ansi.h"
#include "terminal/cp437.h"
#include "terminal/local_screen.h"

namespace kerblo {

bool SysopLines::Write(std::string_view cp437, std::uint8_t attr) {
  bool sent = true;
  std::string run;
  const auto add_run = [this, &run] {
    pending_ += stream_.utf8 ? Cp437ToUtf8(run) : run;
    run.clear();
  };
  for (const char ch : cp437) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte == '\n') {
      add_run();
      sent = SendLine() && sent;
      continue;
    }
    if (byte == '\r') continue;
    const int color = attr & 0x0F;
    if (stream_.colours && color != color_) {
      add_run();
      pending_ += ansi::Color(color);
      color_ = color;
    }
    // A control byte from a door file's path or the command line must not reach
    // the terminal as one.
    run += byte < 32 ? ' ' : ch;
  }
  add_run();
  return sent;
}

bool SysopLines::SendLine() {
  std::string line;
  line.swap(pending_);
  if (color_ >= 0) line += ansi::Reset();
  color_ = -1;
  line += stream_.cr_lf ? "\r\n" : "\n";
  return stream_.sink == nullptr || stream_.sink->Emit(line);
}

}  // namespace kerblo
