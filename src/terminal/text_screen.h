// An 80x25 PC text screen in memory: the local screen the sysop watches.
// It is written two ways, as on the PC: through the direct text console (a text
// window, cursor and colour, obeying CR, LF, BS and BEL) and through the console
// device, which interprets the ANSI sequences the caller is sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo {

// A PC text attribute: foreground in bits 0-3, background in bits 4-6, blink bit 7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen();

  // --- The direct text console. Positions are 1-based and relative to the window.
  void Write(std::string_view cp437);
  void SetWindow(int left, int top, int right, int bottom);  // absolute; bad ones ignored
  void GotoXY(int x, int y);                                 // outside the window: ignored
  int WhereX() const;
  int WhereY() const;
  void SetTextColor(int color);       // 0-15, 16 and above add blink
  void SetTextBackground(int color);  // 0-7
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t TextAttr() const { return attr_; }
  void ClrScr();  // clears the window in the current colour, cursor to its top left
  void ClrEol();
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // --- The console device: ANSI sequences are obeyed over the whole screen.
  void DeviceWrite(std::string_view cp437);
  std::uint8_t DeviceAttr() const { return device_attr_; }

  // --- Reading the screen back.
  const Cell& At(int column, int row) const;  // absolute, 1-based
  std::string RowText(int row) const;         // 80 CP437 bytes
  int CursorColumn() const { return cx_; }    // absolute, 1-based
  int CursorRow() const { return cy_; }
  int Bells() const { return bells_; }

  // Rows changed since the last ClearDamage (for drawing the screen on a terminal).
  bool RowDamaged(int row) const { return damaged_[row - 1]; }
  void ClearDamage() { damaged_.fill(false); }
  // Every row counts as changed: the whole screen is drawn at the next redraw.
  void DamageAll() { damaged_.fill(true); }

 private:
  Cell& CellAt(int column, int row) { return cells_[(row - 1) * kColumns + (column - 1)]; }
  void PutChar(std::uint8_t ch, std::uint8_t attr);
  void LineFeed(int top, int bottom, int left, int right, std::uint8_t fill_attr);
  void ScrollUp(int top, int bottom, int left, int right, std::uint8_t fill_attr);
  void ClearRect(int left, int top, int right, int bottom, std::uint8_t attr);
  void Damage(int row) { damaged_[row - 1] = true; }
  void DeviceByte(std::uint8_t byte);
  void DeviceSequence(char final_byte);

  std::vector<Cell> cells_;
  std::array<bool, kRows> damaged_{};
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  int cx_ = 1, cy_ = 1;
  std::uint8_t attr_ = 0x07;
  int bells_ = 0;

  // ANSI interpreter state for the console device.
  enum class Ansi { kText, kEscape, kBracket } ansi_ = Ansi::kText;
  std::string params_;
  std::uint8_t device_attr_ = 0x07;
  int saved_x_ = 1, saved_y_ = 1;
};

}  // namespace kerblo
