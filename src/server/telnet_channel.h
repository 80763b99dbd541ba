// A telnet caller before the door: the door's telnet filter for the data and
// the answers, asking as well for the terminal type (TERMINAL-TYPE) so that
// the server can choose the caller's character set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/caller_channel.h"
#include "terminal/telnet_filter.h"

namespace kerblo {

class TelnetChannel : public CallerChannel {
 public:
  // fd is the connection, spoken to through libtelnet's calls (which must
  // outlive the channel); the opening offers go out at once: the door's echo
  // and character-at-a-time mode, then the question of the terminal type.
  TelnetChannel(int fd, const TelnetCalls& calls);
  ChannelRead Read(std::string& data, int timeout_ms) override;
  bool Write(std::string_view bytes) override;
  std::string TerminalType() const override { return filter_.TerminalType(); }

 private:
  int fd_;
  std::size_t received_ = 0;
  TelnetFilter filter_;
};

}  // namespace kerblo
