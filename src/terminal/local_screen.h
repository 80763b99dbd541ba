// The sysop's local screen: the 80x25 model, kept on a real terminal.
// Console-device output passes through to the terminal, which interprets the ANSI
// sequences itself; direct-console output is drawn from the model with
// positioning sequences of its own. Both keep the model, so its cursor is always
// where the terminal's is. Before a visit begins the terminal is not taken: the
// sysop's lines go out as plain lines, and the model is drawn at TakeOver.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/ansi.h"
#include "terminal/sysop_lines.h"
#include "terminal/text_screen.h"

namespace kerblo {

// Where the local screen's bytes go: the terminal, or nowhere.
class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  // Returns false when the terminal could not take the bytes.
  virtual bool Emit(std::string_view bytes) = 0;
};

class LocalScreen {
 public:
  // sink may be null: the local screen is then silent (the caller is on stdio,
  // or standard output is not a terminal). utf8: translate CP437 to UTF-8
  // glyphs for the terminal. The terminal is the model's from the first byte.
  LocalScreen(TerminalSink* sink, bool utf8);
  // Until TakeOver, direct-console text goes to lines, line by line, and sink
  // (null: the visit is not drawn anywhere) is sent nothing.
  LocalScreen(TerminalSink* sink, bool utf8, SysopStream lines);

  // The visit begins: the terminal is cleared and the whole model drawn on it.
  // False when the terminal did not take it.
  bool TakeOver();
  bool TakenOver() const { return !lines_.has_value(); }
  // The door ends: the rows below the last text (the status rows) are cleared,
  // the attributes reset and the cursor left at the start of the row below the
  // last text, so that whatever runs next writes on a clean line. Nothing when
  // the terminal was never taken over.
  bool LeaveTidy();

  // The console device ("CON").
  bool DeviceWrite(std::string_view cp437);

  // The direct text console (window-relative positions, as the PC's CRT).
  bool Write(std::string_view cp437);
  void SetWindow(int left, int top, int right, int bottom);
  void GotoXY(int x, int y);
  int WhereX() const { return model_.WhereX(); }
  int WhereY() const { return model_.WhereY(); }
  void SetTextColor(int color) { model_.SetTextColor(color); }
  void SetTextColor(PcColor color) { SetTextColor(ColorNumber(color)); }
  void SetTextBackground(int color) { model_.SetTextBackground(color); }
  void ClrScr();
  void ClrEol();

  const TextScreen& Model() const { return model_; }
  bool Silent() const { return sink_ == nullptr; }

  // While gathering, what the terminal is to get is held, in order, until
  // SendGathered (the door console calls it at the same moments as it hands the
  // caller's text to the line), so that one screen is one write. Every write
  // then reports how the last delivery went. Switching it off sends what is held.
  void SetGathering(bool on);
  // Writes what is held in one go; false when the terminal did not take it.
  bool SendGathered();
  std::size_t Gathered() const { return gathered_.size(); }

 private:
  // Draws the rows the model marks as changed.
  bool Flush();
  // Bytes for the terminal: to the sink, or held while gathering.
  bool Emit(std::string_view bytes);
  std::string Glyphs(std::string_view cp437) const;

  TerminalSink* sink_;
  bool utf8_;
  TextScreen model_;
  std::optional<SysopLines> lines_;  // set until the terminal is taken over
  bool gathering_ = false;
  bool delivered_ = true;  // the last delivery of held bytes went through
  std::string gathered_;
};

}  // namespace kerblo
