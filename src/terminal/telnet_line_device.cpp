// TelnetLineDevice: the filter between the connection and the serial driver.
#include "terminal/telnet_line_device.h"

#include <algorithm>
#include <cassert>

namespace kerblo {
namespace {

// A data byte of this value goes out doubled, so Write needs it to turn the connection's byte
// counts back into the door's.
constexpr std::uint8_t kIac = 255;

}  // namespace

TelnetLineDevice::TelnetLineDevice(std::unique_ptr<LineDevice> connection, const TelnetCalls& calls,
                                   TelnetFilter::Options options)
    : connection_(std::move(connection)), filter_(calls, options) {
  assert(connection_ != nullptr);
  // Building the filter has already queued its opening offers; moving them here makes OwesOutput
  // true before anything has been read.
  owed_ = filter_.TakeReplies();
}

DeviceResult TelnetLineDevice::Read(std::span<std::uint8_t> buffer, int timeout_ms) {
  // At most buffer.size() raw bytes are asked for, and filtering never lengthens them, so the
  // decoded data fits the caller's buffer with nothing left over.
  if (raw_.size() < buffer.size()) raw_.resize(buffer.size());
  const DeviceResult got =
      connection_->Read(std::span<std::uint8_t>(raw_.data(), buffer.size()), timeout_ms);
  if (got.hung_up) {
    {
      std::lock_guard lock(state_mutex_);
      gone_ = true;
    }
    // A window answer can no longer come, so WaitForWindowSize is woken instead of waiting out its
    // limit.
    window_news_.notify_all();
  }
  // A read that reports a hang-up may still carry bytes; only an empty one returns here, and the
  // rest is filtered as usual.
  if (got.count == 0) return got;
  std::string data;
  bool window_answered = false;
  {
    std::lock_guard lock(state_mutex_);
    const bool awaited = filter_.WindowState() == TelnetFilter::WindowAnswer::kAwaited;
    filter_.Receive(std::span<const std::uint8_t>(raw_.data(), got.count));
    data = filter_.TakeData();
    const std::string replies = filter_.TakeReplies();
    // Answers past the limit are dropped: a client that reads none of them
    // cannot make the door hold more.
    if (owed_.size() + replies.size() <= TelnetFilter::kMaxReplyBytes) owed_ += replies;
    window_answered = awaited && filter_.WindowState() != TelnetFilter::WindowAnswer::kAwaited;
  }
  if (window_answered) window_news_.notify_all();
  // The filter only ever takes bytes out.
  assert(data.size() <= got.count);
  const std::size_t count = std::min(data.size(), buffer.size());
  std::copy_n(data.begin(), count, buffer.begin());
  return {count, got.hung_up, got.ending};
}

// Callers hold write_mutex_, so started_ cannot change between the copy and the erase, although
// state_mutex_ is released during the write. With nothing started, hung_up and ending keep the
// caller's values.
bool TelnetLineDevice::FinishStarted(int timeout_ms, bool& hung_up, bool& ending) {
  std::string rest;
  {
    std::lock_guard lock(state_mutex_);
    rest = started_;
  }
  if (rest.empty()) return true;
  const DeviceResult wrote = connection_->Write(rest, timeout_ms);
  hung_up = wrote.hung_up;
  ending = wrote.ending;
  std::lock_guard lock(state_mutex_);
  started_.erase(0, wrote.count);
  return started_.empty();
}

DeviceResult TelnetLineDevice::Write(std::string_view bytes, int timeout_ms) {
  std::lock_guard write_lock(write_mutex_);
  bool hung_up = false;
  bool ending = false;
  // None of the new bytes has been encoded yet, so a count of 0 lets the caller offer the same
  // text again.
  if (!FinishStarted(timeout_ms, hung_up, ending)) return {0, hung_up, ending};
  std::string encoded;
  {
    std::lock_guard lock(state_mutex_);
    encoded = filter_.Encode(bytes);
  }
  const DeviceResult wrote = connection_->Write(encoded, timeout_ms);
  // Back from the connection's bytes to the door's: each 255 went out as two.
  std::size_t sent = 0;
  // at counts encoded bytes. For 'A', 255, 'B' the connection gets four bytes: if it takes 2, 'A'
  // and half the 255 went, so sent is 2 and one 255 goes to started_; if it takes 3, sent is also
  // 2 but nothing is left started.
  std::size_t at = 0;
  for (const char c : bytes) {
    const std::size_t width = static_cast<std::uint8_t>(c) == kIac ? 2 : 1;
    if (at + width <= wrote.count) {
      at += width;
      ++sent;
      continue;
    }
    if (width == 2 && at + 1 == wrote.count) {
      std::lock_guard lock(state_mutex_);
      started_.assign(1, static_cast<char>(kIac));
      ++sent;
    }
    break;
  }
  return {sent, wrote.hung_up, wrote.ending};
}

std::optional<WindowSize> TelnetLineDevice::WaitForWindowSize(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_mutex_);
  // The wait releases state_mutex_, which Read needs to feed the filter. If the size was never
  // asked for, or is already reported, it returns at once.
  window_news_.wait_for(lock, limit, [this] {
    return gone_ || filter_.WindowState() != TelnetFilter::WindowAnswer::kAwaited;
  });
  // The report is tested rather than gone_, so a window reported before a hang-up is still
  // returned.
  if (filter_.WindowState() != TelnetFilter::WindowAnswer::kReported) return std::nullopt;
  return filter_.Window();
}

bool TelnetLineDevice::OwesOutput() {
  std::lock_guard lock(state_mutex_);
  return !owed_.empty() || !started_.empty();
}

DeviceResult TelnetLineDevice::SendOwedOutput(int timeout_ms) {
  std::lock_guard write_lock(write_mutex_);
  bool hung_up = false;
  bool ending = false;
  if (!FinishStarted(timeout_ms, hung_up, ending)) return {0, hung_up, ending};
  std::string owed;
  {
    std::lock_guard lock(state_mutex_);
    // Taking the answers out first lets Read add new ones to owed_ during the write; if nothing
    // was sent, the old ones go back in front to keep their order.
    owed.swap(owed_);
  }
  if (owed.empty()) return {};
  const DeviceResult wrote = connection_->Write(owed, timeout_ms);
  std::lock_guard lock(state_mutex_);
  if (wrote.count == 0) {
    owed_.insert(0, owed);  // nothing begun: it may wait behind the next text
  } else {
    // A cut answer must be completed before other bytes: 5 of 12 sent leaves 7 in started_, and a
    // full write leaves it empty.
    started_ = owed.substr(wrote.count);
  }
  return wrote;
}

}  // namespace kerblo
