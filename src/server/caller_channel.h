// A caller's connection as the name dialogue sees it: the caller's own bytes
// in and out, whatever protocol carries them (telnet today; another listener's
// protocol plugs in with a channel of its own).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kerblo {

enum class ChannelRead {
  kData,      // bytes came (possibly none, after protocol that was all commands)
  kTimedOut,  // nothing within the time
  kClosed,    // the caller has gone
  kTooMuch,   // the caller sent more than a caller before the door may (then gone)
};

class CallerChannel {
 public:
  // The most a peer may send before it is a caller at the door.
  static constexpr std::size_t kMaxBytesBeforeDoor = std::size_t{64} * 1024;

  virtual ~CallerChannel() = default;
  // Appends the caller's bytes that come within timeout_ms to data.
  virtual ChannelRead Read(std::string& data, int timeout_ms) = 0;
  // Sends the door's bytes (code page 437, ANSI) to the caller; false when gone.
  virtual bool Write(std::string_view bytes) = 0;
  // The terminal type the client reported, "" when none yet.
  virtual std::string TerminalType() const = 0;
};

}  // namespace kerblo
