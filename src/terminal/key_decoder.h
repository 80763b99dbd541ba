// Turns the bytes a terminal sends for keys into PC keys: function keys become
// 0 followed by their scan code (or are dropped, for the caller's line), other
// escape sequences are swallowed, and an ESC that nothing follows soon is the
// ESC key.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace kerblo {

// How long an ESC waits for the rest of a sequence before it counts as a key.
inline constexpr std::int64_t kLoneEscapeMs = 50;

// PC scan codes of the function keys.
inline constexpr std::uint8_t kScanF1 = 59;    // F1-F10 are 59-68
inline constexpr std::uint8_t kScanF11 = 133;  // F11, F12 are 133, 134

class KeyDecoder {
 public:
  // What an escape sequence becomes. The local keyboard's function keys are PC
  // extended keys (the sysop's F8); on the caller's line no prompt takes any
  // sequence, so each is dropped whole, and ESC O is followed by one byte.
  enum class Sequences { kFunctionKeys, kDropped };

  explicit KeyDecoder(Sequences sequences = Sequences::kFunctionKeys) : sequences_(sequences) {}

  // Takes one byte the terminal sent, at now_ms on a steady clock.
  void Feed(std::uint8_t byte, std::int64_t now_ms);
  // Takes one byte that has waited to be read since it came (in the caller's
  // receive ring while the door was busy): it still continues a pending ESC,
  // however late it is read, since it may have come at once.
  void FeedHeld(std::uint8_t byte, std::int64_t now_ms);
  // Lets a pending ESC become the ESC key, or drops a sequence that stopped
  // halfway, once kLoneEscapeMs have passed.
  void Tick(std::int64_t now_ms);

  bool HasKey() const { return !keys_.empty(); }
  std::uint8_t TakeKey();
  // Milliseconds until Tick must be called to settle a pending ESC; -1 if none.
  std::int64_t MsUntilSettled(std::int64_t now_ms) const;

 private:
  enum class State { kGround, kEscape, kCsi, kCsiLinux, kSs3 };
  void Step(std::uint8_t byte, std::int64_t now_ms);
  void Ground(std::uint8_t byte, std::int64_t now_ms);
  void FinishCsi(char final_byte);
  void Function(int key_index, int modifier);  // key_index 0 = F1 ... 11 = F12

  Sequences sequences_;
  State state_ = State::kGround;
  std::int64_t escape_at_ = 0;
  std::string params_;
  std::deque<std::uint8_t> keys_;
};

}  // namespace kerblo
