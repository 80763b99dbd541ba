// The door console: every character meant for the caller goes out on the line and
// then to the local screen, so the sysop sees what the caller sees. While it
// gathers, the text of a whole screen is held and handed to the line (and to the
// local screen) in one write when the door is about to wait, when the held text
// reaches what the line takes at once, and when the line is let go of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/ansi.h"
#include "terminal/keyboard.h"
#include "terminal/line.h"
#include "terminal/local_screen.h"

namespace kerblo {

class DoorConsole {
 public:
  // ANSI starts on; no line is attached until the port is open.
  DoorConsole(LocalScreen& screen, Keyboard& keyboard);

  // The caller's line; null while none is open. Nothing is sent in LocalMode.
  // What was gathered for the line attached before goes out to it first.
  void AttachLine(Line* line);
  void SetLocalMode(bool local) { local_mode_ = local; }
  // The line is the local console itself (the caller on standard input and
  // output): a local caller sits there, so LocalMode still writes to it.
  void SetLineIsLocalConsole(bool console) { line_is_local_console_ = console; }
  bool LocalMode() const { return local_mode_; }
  bool LineIsLocalConsole() const { return line_is_local_console_; }

  void DoorWrite(std::string_view text);
  void DoorNewLine();  // "\n\r"
  void DoorWriteLn(std::string_view text);
  void DoorColor(int n);  // the sixteen colours; nothing outside 0-15 or with ANSI off
  void DoorColor(PcColor color) { DoorColor(ColorNumber(color)); }
  void DoorClearScreen();
  void DoorToggleAnsi();
  bool AnsiEnabled() const { return ansi_enabled_; }
  // A key waits on the local keyboard, or a byte in the receive ring.
  bool DoorKeyPressed();

  // Takes the next byte the caller sent from the attached line's receive ring;
  // false when none waits or no line is attached.
  bool ReadRemoteByte(std::uint8_t& byte);
  // Carrier of the attached line; true when there is none.
  bool CarrierPresent();

  // Writes to the local copy only (the current local device), never to the caller.
  void LocalWrite(std::string_view text);

  // Gathering on: texts are held, the caller's and the local screen's apart, and
  // go out at DoorFlush, or once the caller's holds kGatherLimit bytes or the
  // local screen's kLocalGatherLimit, the caller's first. Off (the start): every text goes out as
  // it is written. Switching it off flushes.
  void SetGathering(bool on);
  bool Gathering() const { return gathering_; }
  // Hands what is held to the line in one write, then to the local screen. The
  // door calls it before every wait and wherever the caller must see the text
  // before something happens; nothing when nothing is held.
  void DoorFlush();
  // Bytes held for the caller's line.
  std::size_t GatheredForLine() const { return line_out_.size(); }
  // What a line takes at once: a tty's output buffer and a little more than a
  // drawn card table, so that one screen is one write. The local screen's copy
  // is larger (UTF-8 glyphs, the status rows) and may grow to four times that.
  static constexpr std::size_t kGatherLimit = 4096;
  static constexpr std::size_t kLocalGatherLimit = 4 * kGatherLimit;

  LocalScreen& Screen() { return screen_; }
  Keyboard& Keys() { return keyboard_; }

 private:
  LocalScreen& screen_;
  Keyboard& keyboard_;
  Line* line_ = nullptr;
  bool local_mode_ = false;
  bool line_is_local_console_ = false;
  bool ansi_enabled_ = true;
  bool gathering_ = false;
  std::string line_out_;  // held for the line while gathering
};

}  // namespace kerblo
