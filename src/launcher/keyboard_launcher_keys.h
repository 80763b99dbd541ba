// The launcher's keys from the local keyboard: a wait that sleeps until a key comes,
// ends when the keyboard does, and turns typed UTF-8 characters into CP437.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "launcher/launcher_io.h"
#include "terminal/clock.h"
#include "terminal/keyboard.h"

namespace kerblo {

class KeyboardLauncherKeys : public LauncherKeys {
 public:
  // ended: no more keys can come (end of input, or the launcher was told to
  // stop); keys already typed are still taken first. utf8: the terminal sends
  // UTF-8, so a character of several bytes becomes its one CP437 byte ('?' when
  // CP437 has no such character).
  KeyboardLauncherKeys(Keyboard& keyboard, Waiter& waiter, std::function<bool()> ended, bool utf8);

  bool NextKey(std::uint8_t& key) override;

 private:
  bool NextByte(std::uint8_t& byte);
  // Gathers the rest of a UTF-8 character whose lead byte is lead.
  std::uint8_t Utf8Character(std::uint8_t lead);

  Keyboard& keyboard_;
  Waiter& waiter_;
  std::function<bool()> ended_;
  bool utf8_;
  bool scan_code_next_ = false;    // the byte after a 0 is a scan code, taken as it is
  std::deque<std::uint8_t> held_;  // a byte read ahead that did not continue a character
};

}  // namespace kerblo
