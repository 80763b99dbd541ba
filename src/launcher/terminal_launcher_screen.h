// The launcher's screen on a real terminal: the PC text window becomes the
// terminal's scroll region, colours become SGR sequences and CP437 text is
// translated to UTF-8 when the terminal wants it.
#pragma once

#include <cstdint>
#include <string_view>

#include "launcher/launcher_io.h"
#include "terminal/local_screen.h"

namespace kerblo {

// Puts the terminal into its normal mode for another program and back into the
// launcher's mode afterwards.
class TerminalHandover {
 public:
  virtual ~TerminalHandover() = default;
  virtual void HandOver() = 0;
  virtual void TakeOver() = 0;
};

class TerminalLauncherScreen : public LauncherScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // handover may be null (nothing to switch). Once a write to sink fails, every
  // later call fails too.
  TerminalLauncherScreen(TerminalSink& sink, bool utf8, TerminalHandover* handover);

  bool Write(std::string_view cp437) override;
  bool SetTextAttr(std::uint8_t attr) override;
  bool SetWindow(int top, int bottom) override;
  bool GotoXY(int x, int y) override;
  bool ClearWindow() override;
  bool WriteStandardOutput(std::string_view bytes) override;
  // Resets the colours and, while a window is set, the scroll region (keeping
  // the cursor where it is), then hands the terminal over.
  void ReleaseTerminal() override;
  void TakeTerminal() override;

 private:
  bool Emit(std::string_view bytes);
  bool FullScreen() const { return top_ == 1 && bottom_ == kRows; }

  TerminalSink& sink_;
  bool utf8_;
  TerminalHandover* handover_;
  std::uint8_t attr_ = 0x07;
  bool attr_sent_ = false;  // the terminal shows attr_ now
  int top_ = 1;
  int bottom_ = kRows;
  bool failed_ = false;
};

}  // namespace kerblo
