// The in-memory PC screen: CRT-style window output and an ANSI.SYS-style device.
#include "terminal/text_screen.h"

#include <algorithm>
#include <cstdlib>

namespace kerblo {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The added semicolon closes the last field, and an empty field becomes -1: "1;;5" gives 1, -1, 5,
// and an empty string gives a single -1. Characters such as '?' are skipped, so "?25" gives 25.
std::vector<int> SplitParams(const std::string& params) {
  std::vector<int> out;
  std::string current;
  for (char c : params + ";") {
    if (c == ';') {
      out.push_back(current.empty() ? -1 : std::atoi(current.c_str()));
      current.clear();
    } else if (c >= '0' && c <= '9') {
      current += c;
    }
  }
  return out;
}

}  // namespace

// Every row starts as changed, so the first redraw paints the whole screen.
TextScreen::TextScreen() : cells_(static_cast<std::size_t>(kColumns) * kRows) {
  damaged_.fill(true);
}

void TextScreen::Write(std::string_view cp437) {
  for (char c : cp437) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case 7:
        ++bells_;
        break;
      case 8:
        // Backspace stops at the window's left edge and erases nothing.
        if (cx_ > left_) --cx_;
        break;
      case 10:
        // A line feed keeps the column; only CR returns to the left edge.
        LineFeed(top_, bottom_, left_, right_, attr_);
        break;
      case 13:
        cx_ = left_;
        break;
      default:
        PutChar(ch, attr_);
        // The wrap happens right after the last column is filled, not before the next character,
        // so writing the window's bottom right cell scrolls it at once.
        if (cx_ > right_) {
          cx_ = left_;
          LineFeed(top_, bottom_, left_, right_, attr_);
        }
        break;
    }
  }
}

// The cursor may end one column past the edge; both callers wrap it before another cell is
// written.
void TextScreen::PutChar(std::uint8_t ch, std::uint8_t attr) {
  Cell& cell = CellAt(cx_, cy_);
  cell.ch = ch;
  cell.attr = attr;
  Damage(cy_);
  ++cx_;
}

// On the bottom row the text moves up and the cursor stays where it is.
void TextScreen::LineFeed(int top, int bottom, int left, int right, std::uint8_t fill_attr) {
  if (cy_ < bottom) {
    ++cy_;
  } else {
    ScrollUp(top, bottom, left, right, fill_attr);
  }
}

void TextScreen::ScrollUp(int top, int bottom, int left, int right, std::uint8_t fill_attr) {
  // Rows are copied from the top down so that each is read before it is overwritten. A window one
  // row high skips the loop and is just cleared.
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col <= right; ++col) CellAt(col, row) = CellAt(col, row + 1);
    Damage(row);
  }
  ClearRect(left, bottom, right, bottom, fill_attr);
}

// All four bounds are inclusive.
void TextScreen::ClearRect(int left, int top, int right, int bottom, std::uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) CellAt(col, row) = Cell{' ', attr};
    Damage(row);
  }
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  // A rejected window leaves both the old bounds and the cursor untouched.
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cx_ = left_;
  cy_ = top_;
}

void TextScreen::GotoXY(int x, int y) {
  // In a window whose top is row 5 and left is column 1, GotoXY(3, 2) lands on column 3, row 6 of
  // the screen.
  const int col = left_ + x - 1;
  const int row = top_ + y - 1;
  if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
  cx_ = col;
  cy_ = row;
}

// Device output moves the same cursor without regard to the window, so these results can lie
// outside the window's range.
int TextScreen::WhereX() const { return cx_ - left_ + 1; }
int TextScreen::WhereY() const { return cy_ - top_ + 1; }

void TextScreen::SetTextColor(int color) {
  // The background is kept and blink is set anew: colour 20 on attribute 0x17 gives 0x94, and a
  // colour below 16 turns blink off.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x0F) | ((color & 0xF0) ? 0x80 : 0));
}

void TextScreen::SetTextBackground(int color) {
  // Foreground and blink are kept: background 1 on 0x07 gives 0x17.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void TextScreen::ClrScr() {
  ClearRect(left_, top_, right_, bottom_, attr_);
  cx_ = left_;
  cy_ = top_;
}

void TextScreen::ClrEol() { ClearRect(cx_, cy_, right_, cy_, attr_); }

// The interpreter's state outlives the call, so a sequence may be split between writes. The cursor
// is shared with the direct console, but the colour is separate.
void TextScreen::DeviceWrite(std::string_view cp437) {
  for (char c : cp437) DeviceByte(static_cast<std::uint8_t>(c));
}

void TextScreen::DeviceByte(std::uint8_t byte) {
  switch (ansi_) {
    case Ansi::kEscape:
      if (byte == '[') {
        ansi_ = Ansi::kBracket;
        params_.clear();
      } else {
        // A byte other than '[' is dropped together with the escape.
        ansi_ = Ansi::kText;
      }
      return;
    case Ansi::kBracket:
      if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?' || byte == '=') {
        params_ += static_cast<char>(byte);
      } else {
        // The first byte that is no parameter ends the sequence, known or not, and is never shown
        // as text.
        ansi_ = Ansi::kText;
        DeviceSequence(static_cast<char>(byte));
      }
      return;
    case Ansi::kText:
      break;
  }
  switch (byte) {
    case 27:
      ansi_ = Ansi::kEscape;
      break;
    case 7:
      ++bells_;
      break;
    case 8:
      if (cx_ > 1) --cx_;
      break;
    case 10:
      // The device scrolls the whole screen, ignoring the window, and the new row is filled with
      // 0x07 whatever device_attr_ is.
      LineFeed(1, kRows, 1, kColumns, 0x07);
      break;
    case 13:
      cx_ = 1;
      break;
    default:
      PutChar(byte, device_attr_);
      if (cx_ > kColumns) {
        cx_ = 1;
        LineFeed(1, kRows, 1, kColumns, 0x07);
      }
      break;
  }
}

void TextScreen::DeviceSequence(char final_byte) {
  const std::vector<int> p = SplitParams(params_);
  // A missing, empty or zero parameter takes the fallback, so "0A" moves up one row just as "A"
  // does.
  auto arg = [&](std::size_t i, int fallback) {
    return i < p.size() && p[i] > 0 ? p[i] : fallback;
  };
  switch (final_byte) {
    case 'm':
      // Values apply in order on top of the current attribute: from 0x07, "1;33" gives 0x0F, then
      // 0x0E. An empty list arrives as -1 and resets; unlisted values change nothing.
      for (int v : p) {
        if (v <= 0) {
          device_attr_ = 0x07;
        } else if (v == 1) {
          device_attr_ |= 0x08;
        } else if (v == 5) {
          device_attr_ |= 0x80;
        } else if (v >= 30 && v <= 37) {
          // The mask keeps the bright bit, so a colour set after 1 stays bright.
          device_attr_ = static_cast<std::uint8_t>((device_attr_ & 0xF8) | kAnsiToPc[v - 30]);
        } else if (v >= 40 && v <= 47) {
          device_attr_ =
              static_cast<std::uint8_t>((device_attr_ & 0x8F) | (kAnsiToPc[v - 40] << 4));
        }
      }
      break;
    case 'H':
    case 'f':
      // The row comes first, and positions past the edge are pulled back to it: row 99 becomes 25.
      cy_ = std::clamp(arg(0, 1), 1, kRows);
      cx_ = std::clamp(arg(1, 1), 1, kColumns);
      break;
    case 'A':
      // Cursor moves stop at the screen's edges and never scroll or wrap.
      cy_ = std::max(1, cy_ - arg(0, 1));
      break;
    case 'B':
      cy_ = std::min(kRows, cy_ + arg(0, 1));
      break;
    case 'C':
      cx_ = std::min(kColumns, cx_ + arg(0, 1));
      break;
    case 'D':
      cx_ = std::max(1, cx_ - arg(0, 1));
      break;
    case 'J':
      // The parameter is read directly, without a fallback, so a bare "J" clears nothing.
      if (!p.empty() && p[0] == 2) {
        ClearRect(1, 1, kColumns, kRows, device_attr_);
        cx_ = 1;
        cy_ = 1;
      }
      break;
    case 'K':
      ClearRect(cx_, cy_, kColumns, cy_, device_attr_);
      break;
    case 's':
      // One position is kept, not a stack; before any save, a restore goes to the top left.
      saved_x_ = cx_;
      saved_y_ = cy_;
      break;
    case 'u':
      cx_ = saved_x_;
      cy_ = saved_y_;
      break;
    default:
      break;
  }
}

const Cell& TextScreen::At(int column, int row) const {
  // Rows lie one after another, so column 1 of row 2 is cell 80. Nothing is checked: the caller
  // keeps to 1-80 and 1-25.
  return cells_[(row - 1) * kColumns + (column - 1)];
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= kColumns; ++col) text += static_cast<char>(At(col, row).ch);
  return text;
}

}  // namespace kerblo
