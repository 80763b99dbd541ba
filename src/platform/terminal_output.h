// The local terminal as the local screen's sink: bytes written in full to a
// descriptor (standard output in the program), and the locale's character set.
#pragma once

#include <string_view>

#include "terminal/local_screen.h"

namespace kerblo {

class TerminalOutput : public TerminalSink {
 public:
  explicit TerminalOutput(int fd = 1) : fd_(fd) {}
  // Writes every byte, going on after short writes and interruptions; false when
  // the terminal is gone or stays unable to take output.
  bool Emit(std::string_view bytes) override;
  // While silent, output is dropped (the caller's line has taken the terminal).
  void SetSilent(bool silent) { silent_ = silent; }
  bool Silent() const { return silent_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool silent_ = false;
};

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8, told from
// the locale's name: the program's own locale is left "C" in every category, so
// that numbers are always written with a decimal point, and no locale files are
// read at start-up.
bool UsesUtf8Locale();

}  // namespace kerblo
