// Drawing the local screen model on a terminal.
#include "terminal/local_screen.h"

#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {

LocalScreen::LocalScreen(TerminalSink* sink, bool utf8) : sink_(sink), utf8_(utf8) {
  // With no damage marked, the first Flush draws only rows touched from here on.
  model_.ClearDamage();
}

LocalScreen::LocalScreen(TerminalSink* sink, bool utf8, SysopStream lines)
    : sink_(sink), utf8_(utf8), lines_(lines) {
  model_.ClearDamage();
}

bool LocalScreen::TakeOver() {
  if (TakenOver()) return true;
  // Dropping lines_ is what makes TakenOver true, so it must come before Flush, which otherwise
  // returns without drawing.
  lines_.reset();
  model_.DamageAll();
  if (sink_ == nullptr) return Flush();
  // The screen model starts from the top left, as the PC screen does.
  const bool cleared = Emit(ansi::ClearScreen() + ansi::CursorTo(1, 1));
  // Flush stands first so that the model is drawn, and its damage cleared, even when the clear
  // failed.
  return Flush() && cleared;
}

bool LocalScreen::LeaveTidy() {
  if (!TakenOver() || sink_ == nullptr) return true;
  std::string out = ansi::Reset();
  // A cursor in column 1 is already on a clean row: row 8, column 1 gives 8, while row 8, column 5
  // gives 9. On row 25, column 5 gives 26, past the screen.
  const int below = model_.CursorRow() + (model_.CursorColumn() > 1 ? 1 : 0);
  if (below > TextScreen::kRows) {
    // The last text is on the bottom row: a new line scrolls it up by one.
    out += ansi::CursorTo(1, TextScreen::kRows) + "\r\n";
  } else {
    out += ansi::CursorTo(1, below) + ansi::EraseToEndOfScreen();
  }
  const bool tidied = Emit(out);
  return SendGathered() && tidied;
}

void LocalScreen::SetGathering(bool on) {
  if (!on) SendGathered();
  gathering_ = on;
}

bool LocalScreen::SendGathered() {
  if (gathered_.empty()) return delivered_;
  // A null sink counts as delivered. Held bytes are dropped even when the sink fails, so they are
  // not sent again.
  delivered_ = sink_ == nullptr || sink_->Emit(gathered_);
  gathered_.clear();
  return delivered_;
}

bool LocalScreen::Emit(std::string_view bytes) {
  // sink_ is used unchecked here, so callers return early when it is null.
  if (!gathering_) return sink_->Emit(bytes);
  gathered_.append(bytes);
  return delivered_;
}

std::string LocalScreen::Glyphs(std::string_view cp437) const {
  return utf8_ ? Cp437ToUtf8(cp437) : std::string(cp437);
}

bool LocalScreen::DeviceWrite(std::string_view cp437) {
  model_.DeviceWrite(cp437);
  if (!TakenOver()) return true;
  // The terminal interprets these same bytes itself, so a later Flush must not draw the rows
  // again.
  model_.ClearDamage();
  if (sink_ == nullptr) return true;
  return Emit(ansi::HomeAfterClears(Glyphs(cp437)));
}

bool LocalScreen::Write(std::string_view cp437) {
  if (lines_) {
    // Read before the model takes the text, so the line carries the attribute in force when the
    // write began.
    const std::uint8_t attr = model_.TextAttr();
    model_.Write(cp437);
    return lines_->Write(cp437, attr);
  }
  model_.Write(cp437);
  return Flush();
}

void LocalScreen::SetWindow(int left, int top, int right, int bottom) {
  model_.SetWindow(left, top, right, bottom);
  Flush();
}

void LocalScreen::GotoXY(int x, int y) {
  model_.GotoXY(x, y);
  Flush();
}

void LocalScreen::ClrScr() {
  model_.ClrScr();
  Flush();
}

void LocalScreen::ClrEol() {
  model_.ClrEol();
  Flush();
}

// Redraws every damaged row from the model, then puts the terminal's cursor and
// colour back where the console device expects them.
bool LocalScreen::Flush() {
  if (!TakenOver()) return true;  // drawn whole at TakeOver
  if (sink_ == nullptr) {
    model_.ClearDamage();
    return true;
  }
  std::string out;
  bool any = false;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (!model_.RowDamaged(row)) continue;
    any = true;
    out += ansi::CursorTo(1, row);
    // No attribute equals -1, so the first cell sets its colour.
    int attr = -1;
    std::string run;
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      const Cell& cell = model_.At(col, row);
      // The run goes out before the colour changes: "ab" in 7 then "c" in 15 gives colour 7, "ab",
      // colour 15, "c".
      if (cell.attr != attr) {
        out += Glyphs(run);
        run.clear();
        attr = cell.attr;
        out += ansi::Attribute(cell.attr);
      }
      // Codes below 32 could act as terminal controls and shift the rest of the row.
      run += static_cast<char>(cell.ch < 32 ? ' ' : cell.ch);
    }
    out += Glyphs(run);
  }
  model_.ClearDamage();
  // Sent even when no row changed, which is how GotoXY moves the terminal's cursor.
  out += ansi::CursorTo(model_.CursorColumn(), model_.CursorRow());
  if (any) out += ansi::Attribute(model_.DeviceAttr());
  return Emit(out);
}

}  // namespace kerblo
