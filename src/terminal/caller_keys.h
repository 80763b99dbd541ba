// The caller's keys as the door's prompts read them. Today's terminals send DEL
// for Backspace and escape sequences for their cursor and function keys; no
// prompt of the door takes such a key, so each sequence is dropped whole
// instead of reaching a prompt as letters, and DEL is the PC's backspace.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "terminal/key_decoder.h"
#include "terminal/line.h"

namespace kerblo {

class CallerKeyLine : public Line {
 public:
  // line: the caller's line below (the serial driver, or its translation for
  // the caller's terminal); now_ms: a steady clock in milliseconds.
  CallerKeyLine(Line& line, std::function<std::int64_t()> now_ms);

  void Send(std::string_view bytes) override { line_.Send(bytes); }
  // The caller's next key; false (byte 0) while none is whole.
  bool ReadRemoteByte(std::uint8_t& byte) override;
  // A whole key waits. An ESC waits kLoneEscapeMs for the rest of its
  // sequence before it counts as the ESC key.
  bool ByteWaiting() override;
  bool CarrierPresent() override { return line_.CarrierPresent(); }

  // The longest a wait may sleep before a pending ESC must be settled, in
  // milliseconds; -1 when none is pending.
  int MsUntilDue();

 private:
  // Moves received bytes into the decoder until a key is whole or none is left.
  void Pump();

  Line& line_;
  std::function<std::int64_t()> now_ms_;
  KeyDecoder decoder_{KeyDecoder::Sequences::kDropped};
};

}  // namespace kerblo
