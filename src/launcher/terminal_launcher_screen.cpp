// Drawing the launcher's text console with escape sequences.
#include "launcher/terminal_launcher_screen.h"

#include <string>

#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {

// Turns the launcher's window calls into escape sequences for one sink. Colour is sent lazily:
// SetTextAttr only records attr_, and the next Write or ClearWindow sends it if attr_sent_ is
// false. Output goes through Emit, whose first failure sticks. ReleaseTerminal and TakeTerminal
// bracket another program's run, and top_ and bottom_ outlive it so that the region can be set
// again.
TerminalLauncherScreen::TerminalLauncherScreen(TerminalSink& sink, bool utf8,
                                               TerminalHandover* handover)
    : sink_(sink), utf8_(utf8), handover_(handover) {}

bool TerminalLauncherScreen::Emit(std::string_view bytes) {
  if (failed_) return false;
  if (bytes.empty()) return true;
  if (!sink_.Emit(bytes)) failed_ = true;
  return !failed_;
}

bool TerminalLauncherScreen::Write(std::string_view cp437) {
  std::string out;
  if (!attr_sent_) out = ansi::Attribute(attr_);
  out += utf8_ ? Cp437ToUtf8(cp437) : std::string(cp437);
  attr_sent_ = true;
  return Emit(out);
}

bool TerminalLauncherScreen::SetTextAttr(std::uint8_t attr) {
  // Setting the same colour again leaves the flag alone, so no sequence is repeated.
  if (attr != attr_) attr_sent_ = false;
  attr_ = attr;
  return !failed_;
}

bool TerminalLauncherScreen::SetWindow(int top, int bottom) {
  if (top < 1 || bottom > kRows || top > bottom) return !failed_;
  top_ = top;
  bottom_ = bottom;
  const std::string region =
      FullScreen() ? ansi::ResetScrollRegion() : ansi::ScrollRegion(top, bottom);
  return Emit(region + ansi::CursorTo(1, top_));
}

bool TerminalLauncherScreen::GotoXY(int x, int y) {
  // With top_ 5, y 3 is screen row 7.
  const int row = top_ + y - 1;
  if (x < 1 || x > kColumns || y < 1 || row > bottom_) return !failed_;
  return Emit(ansi::CursorTo(x, row));
}

bool TerminalLauncherScreen::ClearWindow() {
  std::string out = ansi::Attribute(attr_);
  attr_sent_ = true;
  if (FullScreen()) {
    out += ansi::ClearScreen();
  } else {
    // ClearScreen would also wipe the rows outside the window, so a partial window is erased row
    // by row.
    for (int row = top_; row <= bottom_; ++row)
      out += ansi::CursorTo(1, row) + ansi::EraseToEndOfLine();
  }
  out += ansi::CursorTo(1, top_);
  return Emit(out);
}

bool TerminalLauncherScreen::WriteStandardOutput(std::string_view bytes) {
  // The bytes may change the terminal's colours behind our back.
  attr_sent_ = false;
  return Emit(bytes);
}

void TerminalLauncherScreen::ReleaseTerminal() {
  std::string out;
  if (!FullScreen()) {
    // Setting or resetting the scroll region moves the cursor home, hence the save and restore
    // around it.
    out += ansi::SaveCursorState() + ansi::ResetScrollRegion() + ansi::RestoreCursorState();
  }
  out += ansi::Reset();
  attr_sent_ = false;
  Emit(out);
  if (handover_ != nullptr) handover_->HandOver();
}

void TerminalLauncherScreen::TakeTerminal() {
  if (handover_ != nullptr) handover_->TakeOver();
  attr_sent_ = false;
  if (!FullScreen()) {
    Emit(ansi::SaveCursorState() + ansi::ScrollRegion(top_, bottom_) + ansi::RestoreCursorState());
  }
}

}  // namespace kerblo
