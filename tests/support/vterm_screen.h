// An 80x25 terminal emulator (libvterm) that tests feed with what a program wrote,
// and then read back row by row and cell by cell, colours included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kerblo::testing {

// One character cell as the terminal shows it.
struct ScreenCell {
  std::string glyph = " ";  // UTF-8; a blank cell is " "
  // ANSI palette indices (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
  // 6 cyan, 7 white; 8-15 the bright ones); -1 is the terminal's default colour.
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  // The PC text colour 0-15 this cell shows in (the default foreground counts as
  // light grey, bold or a bright index adds 8), as DoorColor numbers them.
  int PcForeground() const;
  // The PC background colour 0-7 (the default counts as black).
  int PcBackground() const;
};

class VtermScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // LF is a plain line feed (newline mode off), as a caller's terminal treats it.
  VtermScreen(int rows = kRows, int columns = kColumns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as a UTF-8 terminal receives them (the program's local screen).
  // Besides what libvterm knows, the screen obeys "\e[s" and "\e[u" (save and
  // restore the cursor position), as the caller's PC terminal and xterm do.
  void FeedUtf8(std::string_view bytes);
  // CP437 bytes as a caller's PC terminal receives them: translated to their glyphs
  // first, the controls BEL, BS, TAB, LF, CR and ESC kept.
  void FeedCp437(std::string_view bytes);

  // Positions are 1-based, as the screen's own rows and columns are counted.
  // Rows that scrolled off the top are kept: row 0 is the last of them, -1 the
  // one before, and so on up to FirstRow().
  int FirstRow() const { return 1 - static_cast<int>(history_.size()); }
  // The row's text in UTF-8, trailing blanks left off.
  std::string RowText(int row) const;
  ScreenCell CellAt(int column, int row) const;
  // The visible rows' text, joined with '\n' (trailing blank rows included as empty).
  std::string Text() const;
  // The same from FirstRow() on: everything that has been shown and not erased.
  std::string AllText() const;
  // True when a visible row holds text (a text with '\n' may span rows).
  bool Contains(std::string_view text) const;
  // True when text is on the screen or scrolled off it.
  bool Seen(std::string_view text) const;
  // The first visible row (1-25) that holds text; 0 when none does.
  int FindRow(std::string_view text) const;
  // The first row, from FirstRow() on, that holds text.
  std::optional<int> FindSeenRow(std::string_view text) const;
  int CursorColumn() const;
  int CursorRow() const;
  // The attributes the next text would be drawn in are the terminal's defaults:
  // default colours, no bold, blink, reverse or underline.
  bool PenIsDefault() const;
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // What the terminal answered to queries such as a cursor position request;
  // emptied by the call.
  std::string TakeReplies();

 private:
  friend struct VtermCallbacks;  // libvterm's replies and scrolled-off rows
  std::string TextFrom(int first_row) const;
  void FeedTerminal(std::string_view bytes);

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  std::string replies_;
  std::vector<std::vector<ScreenCell>> history_;  // oldest first
  std::string pending_;  // a possible "\e[s" or "\e[u" cut off at the end of a feed
  int saved_row_ = 0;    // the position "\e[s" saved, 0-based
  int saved_column_ = 0;
};

}  // namespace kerblo::testing
