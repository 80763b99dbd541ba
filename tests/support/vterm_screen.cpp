// The libvterm screen behind the tests' screen checks.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>

#include "terminal/cp437.h"

namespace kerblo::testing {
namespace {

// ANSI palette index to PC colour number (red 1 is PC 4, blue 4 is PC 1, ...).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Encodes one code point into one to four bytes: the lead byte carries the length mark and top
// bits, and each later byte six more bits. U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The default test must come first: libvterm marks a default colour with a flag beside its indexed
// or RGB type, so a default would otherwise come out as a plain index or -2.
int ColorIndex(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;  // a direct RGB colour: nothing the door sends
}

// libvterm's raw cell (nullopt for the right half of a wide glyph).
std::optional<ScreenCell> ToScreenCell(const VTermScreenCell& raw) {
  if (raw.chars[0] == static_cast<std::uint32_t>(-1)) return std::nullopt;
  ScreenCell cell;
  // An erased cell has no characters at all and keeps the " " that ScreenCell starts with.
  if (raw.chars[0] != 0) {
    cell.glyph.clear();
    // A cell can hold a base character with combining marks. A full array has no closing zero,
    // hence the bound as well.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      AppendUtf8(cell.glyph, raw.chars[i]);
    }
  }
  cell.foreground = ColorIndex(raw.fg, true);
  cell.background = ColorIndex(raw.bg, false);
  cell.bold = raw.attrs.bold;
  cell.blink = raw.attrs.blink;
  cell.reverse = raw.attrs.reverse;
  return cell;
}

}  // namespace

// Static functions that libvterm can call through C pointers; self is the VtermScreen the
// constructor registered, and friendship lets them fill its private members.
struct VtermCallbacks {
  static void Reply(const char* bytes, std::size_t length, void* self) {
    static_cast<VtermScreen*>(self)->replies_.append(bytes, length);
  }
  static int PushLine(int columns, const VTermScreenCell* cells, void* self) {
    std::vector<ScreenCell> row;
    for (int i = 0; i < columns; ++i) {
      // Right halves of wide glyphs are dropped, so a kept row can have fewer entries than the
      // screen has columns.
      if (auto cell = ToScreenCell(cells[i])) row.push_back(std::move(*cell));
    }
    static_cast<VtermScreen*>(self)->history_.push_back(std::move(row));
    return 1;
  }
};

int ScreenCell::PcForeground() const {
  const int index = foreground < 0 ? 7 : foreground;
  if (index > 15) return -1;
  // Bold and a bright index add 8 once, not twice: index 1 with bold and index 9 both give 4 + 8 =
  // 12.
  return kAnsiToPc[index & 7] + ((bold || index >= 8) ? 8 : 0);
}

int ScreenCell::PcBackground() const {
  const int index = background < 0 ? 0 : background;
  if (index > 15) return -1;
  // Bright backgrounds fold onto the eight dark ones: index 12 gives 12 & 7 = 4, which is PC 1.
  return kAnsiToPc[index & 7];
}

VtermScreen::VtermScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  assert(vterm_ != nullptr);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VtermCallbacks::Reply, this);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer, not a copy, so the table must outlive the
  // constructor.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = nullptr,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = &VtermCallbacks::PushLine,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  // Newline mode off: LF moves down only, CR returns; the caller's "\n\r" relies on it.
  FeedUtf8("\x1b[20l");
}

// The screen and state layers belong to the VTerm and go with it, so screen_ is not freed
// separately.
VtermScreen::~VtermScreen() { vterm_free(vterm_); }

void VtermScreen::FeedTerminal(std::string_view bytes) {
  if (bytes.empty()) return;
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

// libvterm takes "\e[s" for a margin setting and ignores "\e[u"; here they save
// and restore the cursor position (only the position, as ANSI.SYS does).
void VtermScreen::FeedUtf8(std::string_view bytes) {
  // A tail held back by the last feed goes in front, so "\e[" in one call and "s" in the next are
  // still recognised.
  std::string data = pending_;
  data.append(bytes);
  pending_.clear();
  std::size_t start = 0;
  for (std::size_t i = data.find('\x1b'); i != std::string::npos; i = data.find('\x1b', i + 1)) {
    const std::string_view rest = std::string_view(data).substr(i);
    if (rest.size() < 3) {
      if (rest.size() == 1 || rest[1] == '[') {  // may still become one of the two
        // What comes before the cut-off sequence is shown now; only the one or two undecided bytes
        // wait.
        FeedTerminal(std::string_view(data).substr(start, i - start));
        pending_ = std::string(rest);
        return;
      }
      break;
    }
    // Other escape sequences stay in the run that began at start and reach libvterm unchanged.
    if (rest[1] != '[' || (rest[2] != 's' && rest[2] != 'u')) continue;
    // The text before the sequence must be written first, or the cursor saved or moved would not
    // be the one at this point in the stream.
    FeedTerminal(std::string_view(data).substr(start, i - start));
    VTermState* state = vterm_obtain_state(vterm_);
    VTermPos pos;
    if (rest[2] == 's') {
      vterm_state_get_cursorpos(state, &pos);
      saved_row_ = pos.row;
      saved_column_ = pos.col;
    } else {
      // Cursor addressing is 1-based: saved row 4, column 9 is sent as "\e[5;10H". With nothing
      // saved yet, this goes to the top left corner.
      FeedTerminal("\x1b[" + std::to_string(saved_row_ + 1) + ";" +
                   std::to_string(saved_column_ + 1) + "H");
    }
    start = i + 3;
    // Together with the loop's i + 1 this resumes the search just past the three bytes.
    i += 2;
  }
  FeedTerminal(std::string_view(data).substr(start));
}

void VtermScreen::FeedCp437(std::string_view bytes) { FeedUtf8(Cp437ToUtf8(bytes)); }

ScreenCell VtermScreen::CellAt(int column, int row) const {
  if (column < 1 || column > columns_ || row < FirstRow() || row > rows_) return ScreenCell{};
  if (row <= 0) {
    // With three rows kept, row 0 is index 2 and row -2 is index 0. The unsigned sum wraps back to
    // the right index, and the FirstRow() check above keeps an empty history out.
    const auto& cells = history_[history_.size() - 1 + row];
    return column <= static_cast<int>(cells.size()) ? cells[column - 1] : ScreenCell{};
  }
  VTermScreenCell raw{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw)) return ScreenCell{};
  // The right half of a wide glyph reads as a blank cell in default colours.
  return ToScreenCell(raw).value_or(ScreenCell{});
}

std::string VtermScreen::RowText(int row) const {
  if (row < FirstRow() || row > rows_) return {};
  std::vector<ScreenCell> visible;
  if (row >= 1) {
    for (int column = 1; column <= columns_; ++column) {
      VTermScreenCell raw{};
      if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw)) break;
      if (auto cell = ToScreenCell(raw)) visible.push_back(std::move(*cell));
    }
  }
  const auto& cells = row >= 1 ? visible : history_[history_.size() - 1 + row];
  std::string text;
  std::size_t kept = 0;  // length up to the last non-blank cell
  for (const ScreenCell& cell : cells) {
    text += cell.glyph;
    // Counted in bytes, since glyphs vary in length. Only the glyph decides, so trailing spaces on
    // a coloured background are cut too.
    if (cell.glyph != " ") kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string VtermScreen::TextFrom(int first_row) const {
  std::string text;
  for (int row = first_row; row <= rows_; ++row) {
    // Newlines go between rows only: 25 rows give 24.
    if (row > first_row) text += '\n';
    text += RowText(row);
  }
  return text;
}

std::string VtermScreen::Text() const { return TextFrom(1); }
std::string VtermScreen::AllText() const { return TextFrom(FirstRow()); }

bool VtermScreen::Contains(std::string_view text) const {
  // Rows come without trailing blanks, so a search text that ends in spaces fails at the end of a
  // row.
  return Text().find(text) != std::string::npos;
}

bool VtermScreen::Seen(std::string_view text) const {
  return AllText().find(text) != std::string::npos;
}

int VtermScreen::FindRow(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return row;
  }
  // Visible rows start at 1, which leaves 0 free to mean none.
  return 0;
}

std::optional<int> VtermScreen::FindSeenRow(std::string_view text) const {
  for (int row = FirstRow(); row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return row;
  }
  // Here 0 is a real row, the last one scrolled off, so a miss needs nullopt.
  return std::nullopt;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int VtermScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

bool VtermScreen::PenIsDefault() const {
  const VTermState* state = vterm_obtain_state(vterm_);
  for (const VTermAttr flag :
       {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
    VTermValue value{};
    if (vterm_state_get_penattr(state, flag, &value) == 0) return false;
    // Underline is a number because it has several styles; the other three are booleans.
    if (flag == VTERM_ATTR_UNDERLINE ? value.number != 0 : value.boolean != 0) return false;
  }
  VTermValue foreground{};
  VTermValue background{};
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground) == 0 ||
      vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background) == 0) {
    return false;
  }
  // Tests the default flag, not the look: white on black chosen with "\e[37;40m" does not count as
  // default.
  return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
         VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}

std::string VtermScreen::TakeReplies() {
  std::string replies;
  // The swap leaves replies_ empty, so the next call returns only answers that came after this
  // one.
  replies.swap(replies_);
  return replies;
}

}  // namespace kerblo::testing
