// DoorWrite and the rest of the door console.
#include "terminal/door_console.h"

#include "terminal/ansi.h"

namespace kerblo {

DoorConsole::DoorConsole(LocalScreen& screen, Keyboard& keyboard)
    : screen_(screen), keyboard_(keyboard) {}

void DoorConsole::AttachLine(Line* line) {
  // This must run while line_ still points to the old line, which therefore has to be alive;
  // afterwards the held text would go to the new one.
  DoorFlush();
  line_ = line;
}

void DoorConsole::DoorWrite(std::string_view text) {
  if (text.empty()) return;
  if ((!local_mode_ || line_is_local_console_) && line_ != nullptr) {
    if (gathering_) {
      line_out_.append(text);
    } else {
      line_->Send(text);
    }
  }
  LocalWrite(text);
  // The size is tested after the whole text is added, so a text is never split and the held amount
  // can pass the limit.
  if (gathering_ && (line_out_.size() >= kGatherLimit || screen_.Gathered() >= kLocalGatherLimit)) {
    DoorFlush();
  }
}

void DoorConsole::SetGathering(bool on) {
  if (!on) DoorFlush();
  gathering_ = on;
  screen_.SetGathering(on);
}

void DoorConsole::DoorFlush() {
  // The caller gets the text before the local screen does.
  if (!line_out_.empty()) {
    // With no line attached the held text is dropped. Send gets a view of line_out_, so the
    // clearing has to wait until it returns.
    if (line_ != nullptr) line_->Send(line_out_);
    line_out_.clear();
  }
  screen_.SendGathered();
}

void DoorConsole::LocalWrite(std::string_view text) {
  if (ansi_enabled_) {
    screen_.DeviceWrite(text);
  } else {
    screen_.Write(text);
  }
}

void DoorConsole::DoorNewLine() { DoorWrite("\n\r"); }

void DoorConsole::DoorWriteLn(std::string_view text) {
  DoorWrite(text);
  DoorNewLine();
}

void DoorConsole::DoorColor(int n) {
  // A number outside 0-15 gives an empty string, which DoorWrite ignores.
  if (ansi_enabled_) DoorWrite(ansi::Color(n));
}

void DoorConsole::DoorClearScreen() {
  if (ansi_enabled_) DoorWrite(ansi::ClearScreen());
}

void DoorConsole::DoorToggleAnsi() { ansi_enabled_ = !ansi_enabled_; }

bool DoorConsole::DoorKeyPressed() {
  if (keyboard_.KeyPressed()) return true;
  return line_ != nullptr && line_->ByteWaiting();
}

bool DoorConsole::ReadRemoteByte(std::uint8_t& byte) {
  // Set here because with no line attached nothing else would write to byte.
  byte = 0;
  return line_ != nullptr && line_->ReadRemoteByte(byte);
}

// Having no line counts as carrier, so a session without one does not look like a lost call.
bool DoorConsole::CarrierPresent() { return line_ == nullptr || line_->CarrierPresent(); }

}  // namespace kerblo
