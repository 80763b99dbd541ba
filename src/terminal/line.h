// The caller's line as the door console sees it: the serial driver behind it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kerblo {

class Line {
 public:
  virtual ~Line() = default;
  // Sends the bytes to the caller and returns once they are all sent, or once the
  // line is found gone (a lost line is not an error here: carrier reports it).
  virtual void Send(std::string_view bytes) = 0;
  // Takes the next received byte; false (byte 0) when none is waiting.
  virtual bool ReadRemoteByte(std::uint8_t& byte) = 0;
  // True when at least one received byte is waiting. Consumes nothing.
  virtual bool ByteWaiting() = 0;
  virtual bool CarrierPresent() = 0;
};

}  // namespace kerblo
