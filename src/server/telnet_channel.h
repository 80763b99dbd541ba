// A telnet caller before the door: the door's telnet filter for the data and
// the answers, and beside it the terminal type, which the server asks for
// itself (TERMINAL-TYPE) so that it can choose the caller's character set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/caller_channel.h"
#include "terminal/telnet_filter.h"

namespace kerblo {

// Takes the TERMINAL-TYPE option out of the client's raw bytes: its WILL and
// WONT and its IS subnegotiation, which it reads. Everything else passes on to
// the telnet filter unchanged.
class TerminalTypeProbe {
 public:
  static constexpr std::size_t kMaxType = 40;
  // What the server sends to ask for the terminal type, and to ask it to send it.
  static std::string Offer();
  static std::string SendRequest();

  // The bytes for the filter; asked_to_send is set when the client agreed and
  // the request is owed.
  std::string Strip(std::string_view raw, bool& asked_to_send);
  const std::string& Type() const { return type_; }

 private:
  enum class State { kData, kIac, kOption, kSubOption, kTypeSub, kTypeSubIac };
  State state_ = State::kData;
  std::uint8_t command_ = 0;
  std::string sub_;
  std::string type_;
};

class TelnetChannel : public CallerChannel {
 public:
  // fd is the connection, spoken to through libtelnet's calls (which must
  // outlive the channel); the opening offers go out at once.
  TelnetChannel(int fd, const TelnetCalls& calls);
  ChannelRead Read(std::string& data, int timeout_ms) override;
  bool Write(std::string_view bytes) override;
  std::string TerminalType() const override { return probe_.Type(); }

 private:
  int fd_;
  std::size_t received_ = 0;
  TelnetFilter filter_;
  TerminalTypeProbe probe_;
};

}  // namespace kerblo
