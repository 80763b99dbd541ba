// The door console: every character meant for the caller goes out on the line and
// then to the local screen, so the sysop sees what the caller sees.
#pragma once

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
  void AttachLine(Line* line) { line_ = line; }
  void SetLocalMode(bool local) { local_mode_ = local; }
  // The line is the local console itself (the caller on standard input and
  // output): a local caller sits there, so LocalMode still writes to it.
  void SetLineIsLocalConsole(bool console) { line_is_local_console_ = console; }
  bool LocalMode() const { return local_mode_; }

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

  LocalScreen& Screen() { return screen_; }
  Keyboard& Keys() { return keyboard_; }

 private:
  LocalScreen& screen_;
  Keyboard& keyboard_;
  Line* line_ = nullptr;
  bool local_mode_ = false;
  bool line_is_local_console_ = false;
  bool ansi_enabled_ = true;
};

}  // namespace kerblo
