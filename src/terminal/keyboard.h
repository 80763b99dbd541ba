// The local keyboard: PC keys, an extended key reading as 0 then its scan code.
#pragma once

#include <cstdint>

namespace kerblo {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;
  // The next key byte; call only when KeyPressed is true.
  virtual std::uint8_t ReadKey() = 0;
  // True once the keyboard's terminal has hung up (or its input has ended): no
  // key can come any more. It stays so.
  virtual bool Gone() { return false; }
};

// A keyboard that never has a key (the line on standard input, or tests).
class NoKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
};

}  // namespace kerblo
