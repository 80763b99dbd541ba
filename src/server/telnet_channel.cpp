// The telnet caller's channel and its terminal-type probe.
#include "server/telnet_channel.h"

#include <array>
#include <span>

#include "platform/server_sockets.h"

namespace kerblo {
namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                       kSe = 240, kTtype = 24, kIs = 0, kSend = 1;
// How long a write may wait for a caller who does not read.
constexpr int kWriteLimitMs = 10000;

std::string Bytes(std::initializer_list<std::uint8_t> list) {
  std::string out;
  for (const std::uint8_t b : list) out += static_cast<char>(b);
  return out;
}

}  // namespace

std::string TerminalTypeProbe::Offer() { return Bytes({kIac, kDo, kTtype}); }
std::string TerminalTypeProbe::SendRequest() {
  return Bytes({kIac, kSb, kTtype, kSend, kIac, kSe});
}

std::string TerminalTypeProbe::Strip(std::string_view raw, bool& asked_to_send) {
  std::string out;
  for (const char ch : raw) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case State::kData:
        if (c == kIac) {
          state_ = State::kIac;
        } else {
          out += ch;
        }
        break;
      case State::kIac:
        if (c == kWill || c == kWont || c == kDo || c == kDont) {
          command_ = c;
          state_ = State::kOption;
        } else if (c == kSb) {
          state_ = State::kSubOption;
        } else {
          out += static_cast<char>(kIac);
          out += ch;
          state_ = State::kData;
        }
        break;
      case State::kOption:
        state_ = State::kData;
        if (c == kTtype && (command_ == kWill || command_ == kWont)) {
          asked_to_send = asked_to_send || command_ == kWill;
        } else {
          out += static_cast<char>(kIac);
          out += static_cast<char>(command_);
          out += ch;
        }
        break;
      case State::kSubOption:
        // The byte after IAC SB names the option: the terminal type's is read
        // here, any other goes to the filter, which takes it out.
        if (c == kTtype) {
          sub_.clear();
          state_ = State::kTypeSub;
        } else {
          out += static_cast<char>(kIac);
          out += static_cast<char>(kSb);
          out += ch;
          state_ = c == kIac ? State::kIac : State::kData;
          if (c == kIac) out.resize(out.size() - 1);
        }
        break;
      case State::kTypeSub:
        if (c == kIac) {
          state_ = State::kTypeSubIac;
        } else if (sub_.size() < kMaxType + 1) {
          sub_ += ch;
        }
        break;
      case State::kTypeSubIac:
        if (c == kSe) {
          if (!sub_.empty() && static_cast<std::uint8_t>(sub_[0]) == kIs) type_ = sub_.substr(1);
          sub_.clear();
          state_ = State::kData;
        } else {
          if (c == kIac && sub_.size() < kMaxType + 1) sub_ += ch;
          state_ = State::kTypeSub;
        }
        break;
    }
  }
  return out;
}

TelnetChannel::TelnetChannel(int fd, const TelnetCalls& calls) : fd_(fd), filter_(calls) {
  (void)WriteWithin(fd_, filter_.TakeReplies() + TerminalTypeProbe::Offer(), kWriteLimitMs);
}

ChannelRead TelnetChannel::Read(std::string& data, int timeout_ms) {
  std::array<std::uint8_t, 1024> raw{};
  const IoResult got = ReadWithin(fd_, raw, timeout_ms);
  if (got.status == IoStatus::kTimedOut) return ChannelRead::kTimedOut;
  if (got.status == IoStatus::kClosed) return ChannelRead::kClosed;
  received_ += got.count;
  if (received_ > kMaxBytesBeforeDoor) return ChannelRead::kTooMuch;
  bool asked_to_send = false;
  const std::string for_filter = probe_.Strip(
      std::string_view(reinterpret_cast<const char*>(raw.data()), got.count), asked_to_send);
  filter_.Receive(
      std::span(reinterpret_cast<const std::uint8_t*>(for_filter.data()), for_filter.size()));
  std::string replies = filter_.TakeReplies();
  if (asked_to_send) replies += TerminalTypeProbe::SendRequest();
  if (!replies.empty() && !WriteWithin(fd_, replies, kWriteLimitMs)) return ChannelRead::kClosed;
  data += filter_.TakeData();
  return ChannelRead::kData;
}

bool TelnetChannel::Write(std::string_view bytes) {
  return WriteWithin(fd_, filter_.Encode(bytes), kWriteLimitMs);
}

}  // namespace kerblo
