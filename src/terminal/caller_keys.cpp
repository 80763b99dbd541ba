// CallerKeyLine: the key decoder between the receive ring and the prompts.
#include "terminal/caller_keys.h"

#include <utility>

namespace kerblo {

CallerKeyLine::CallerKeyLine(Line& line, std::function<std::int64_t()> now_ms)
    : line_(line), now_ms_(std::move(now_ms)) {}

void CallerKeyLine::Pump() {
  const std::int64_t now = now_ms_();
  // The bytes stay in the ring until a key is asked for, so flow control
  // towards the caller still goes by what the door has read, and the bytes
  // read here all came before now: they continue a pending ESC however long
  // the door was busy elsewhere.
  std::uint8_t byte = 0;
  while (!decoder_.HasKey() && line_.ByteWaiting() && line_.ReadRemoteByte(byte)) {
    decoder_.FeedHeld(byte, now);
  }
  decoder_.Tick(now);
}

bool CallerKeyLine::ReadRemoteByte(std::uint8_t& byte) {
  byte = 0;
  if (!decoder_.HasKey()) Pump();
  if (!decoder_.HasKey()) return false;
  byte = decoder_.TakeKey();
  return true;
}

bool CallerKeyLine::ByteWaiting() {
  if (!decoder_.HasKey()) Pump();
  return decoder_.HasKey();
}

int CallerKeyLine::MsUntilDue() {
  const std::int64_t left = decoder_.MsUntilSettled(now_ms_());
  return left < 0 ? -1 : static_cast<int>(left);
}

}  // namespace kerblo
