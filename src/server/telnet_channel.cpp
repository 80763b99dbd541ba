// The telnet caller's channel.
#include "server/telnet_channel.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/server_sockets.h"

namespace kerblo {
namespace {

// How long a write may wait for a caller who does not read.
constexpr int kWriteLimitMs = 10000;

}  // namespace

TelnetChannel::TelnetChannel(int fd, const TelnetCalls& calls)
    : fd_(fd), filter_(calls, TelnetFilter::Options{.ask_terminal_type = true}) {
  // A caller gone already is found by the first read.
  (void)WriteWithin(fd_, filter_.TakeReplies(), kWriteLimitMs);
}

ChannelRead TelnetChannel::Read(std::string& data, int timeout_ms) {
  std::array<std::uint8_t, 1024> raw{};
  const IoResult got = ReadWithin(fd_, raw, timeout_ms);
  if (got.status == IoStatus::kTimedOut) return ChannelRead::kTimedOut;
  if (got.status == IoStatus::kClosed) return ChannelRead::kClosed;
  received_ += got.count;
  if (received_ > kMaxBytesBeforeDoor) return ChannelRead::kTooMuch;
  filter_.Receive(std::span<const std::uint8_t>(raw.data(), got.count));
  const std::string replies = filter_.TakeReplies();
  if (!replies.empty() && !WriteWithin(fd_, replies, kWriteLimitMs)) return ChannelRead::kClosed;
  data += filter_.TakeData();
  return ChannelRead::kData;
}

bool TelnetChannel::Write(std::string_view bytes) {
  return WriteWithin(fd_, filter_.Encode(bytes), kWriteLimitMs);
}

}  // namespace kerblo
