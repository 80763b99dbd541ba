// Waiting for keys and decoding UTF-8 input.
#include "launcher/keyboard_launcher_keys.h"

#include "terminal/cp437.h"

namespace kerblo {
namespace {

// Bytes that cannot lead a longer sequence (80 to C1, F5 up) give 1, which NextKey turns into '?'.
int Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

KeyboardLauncherKeys::KeyboardLauncherKeys(Keyboard& keyboard, Waiter& waiter,
                                           std::function<bool()> ended, bool utf8)
    : keyboard_(keyboard), waiter_(waiter), ended_(std::move(ended)), utf8_(utf8) {}

bool KeyboardLauncherKeys::NextByte(std::uint8_t& byte) {
  // A byte put back by Utf8Character comes before new input, which keeps the typed order.
  if (!held_.empty()) {
    byte = held_.front();
    held_.pop_front();
    return true;
  }
  for (;;) {
    // Looked at before ended_, so keys already waiting are still delivered once the input has
    // ended.
    if (keyboard_.KeyPressed()) {
      byte = keyboard_.ReadKey();
      return true;
    }
    if (ended_ && ended_()) return false;
    waiter_.WaitForInput(std::nullopt);  // until a key, the input's end or a signal
  }
}

bool KeyboardLauncherKeys::NextKey(std::uint8_t& key) {
  if (!NextByte(key)) return false;
  // The byte after a 0 passes through untouched: it is neither decoded as UTF-8 nor, if 0 itself,
  // taken as another prefix.
  if (scan_code_next_) {
    scan_code_next_ = false;
    return true;
  }
  if (key == 0) {
    scan_code_next_ = true;
    return true;
  }
  if (utf8_ && key >= 0x80) key = Utf8Length(key) > 1 ? Utf8Character(key) : '?';
  return true;
}

std::uint8_t KeyboardLauncherKeys::Utf8Character(std::uint8_t lead) {
  std::string character(1, static_cast<char>(lead));
  const int length = Utf8Length(lead);
  while (static_cast<int>(character.size()) < length) {
    std::uint8_t next = 0;
    if (!NextByte(next)) break;
    if (!Continuation(next)) {
      // The byte that breaks a sequence is a key of its own: C3 41 gives '?' now and 'A' on the
      // next call.
      held_.push_back(next);
      break;
    }
    character += static_cast<char>(next);
  }
  if (static_cast<int>(character.size()) < length) return '?';
  const std::string cp437 = Cp437FromUtf8(character);
  // A key is one byte, so a character with no single-byte result becomes '?'.
  return cp437.size() == 1 ? static_cast<std::uint8_t>(cp437[0]) : '?';
}

}  // namespace kerblo
