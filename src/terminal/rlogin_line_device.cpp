// RloginLineDevice: the window-size filter between the connection and the serial driver.
#include "terminal/rlogin_line_device.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>

namespace kerblo {

RloginLineDevice::RloginLineDevice(std::unique_ptr<LineDevice> connection, WindowAsk ask_window)
    : connection_(std::move(connection)), ask_window_(std::move(ask_window)) {
  assert(connection_ != nullptr);
}

DeviceResult RloginLineDevice::Read(std::span<std::uint8_t> buffer, int timeout_ms) {
  // Bytes the filter held back come out with later ones, so one read can give
  // more than the connection did: what does not fit is given first next time.
  if (!pending_.empty()) return {TakePending(buffer), false, false};
  if (raw_.size() < buffer.size()) raw_.resize(buffer.size());
  const DeviceResult got =
      connection_->Read(std::span<std::uint8_t>(raw_.data(), buffer.size()), timeout_ms);
  bool news = got.hung_up;
  {
    std::lock_guard lock(state_mutex_);
    if (got.hung_up) gone_ = true;
    if (got.count > 0) {
      const bool had_window = filter_.Window().has_value();
      pending_ +=
          filter_.Filter(std::string_view(reinterpret_cast<const char*>(raw_.data()), got.count));
      news = news || (!had_window && filter_.Window().has_value());
    }
  }
  if (news) window_news_.notify_all();
  const std::size_t count = TakePending(buffer);
  // A hang-up is told once the bytes before it are out; the connection tells it again.
  return {count, got.hung_up && pending_.empty(), got.ending};
}

std::size_t RloginLineDevice::TakePending(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(pending_.size(), buffer.size());
  std::copy_n(pending_.begin(), count, buffer.begin());
  pending_.erase(0, count);
  return count;
}

std::optional<WindowSize> RloginLineDevice::WaitForWindowSize(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_mutex_);
  if (filter_.Window() || gone_) return filter_.Window();
  if (!asked_ && ask_window_) {
    // The request goes out without the lock: the receiver may read meanwhile.
    lock.unlock();
    const bool asked = ask_window_();
    lock.lock();
    asked_ = asked;
  }
  if (asked_) {
    window_news_.wait_for(lock, limit, [this] { return gone_ || filter_.Window().has_value(); });
  }
  return filter_.Window();
}

}  // namespace kerblo
