// An rlogin connection past its handshake as the serial driver's device: the
// client's window-size messages are taken out of the caller's bytes and the
// window kept for the door, and the door's bytes pass as they are.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/line_device.h"
#include "terminal/rlogin_filter.h"
#include "terminal/window_size.h"

namespace kerblo {

class RloginLineDevice : public LineDevice, public WindowReport {
 public:
  // Asks the client for its window (the urgent request); false when it cannot.
  using WindowAsk = std::function<bool()>;

  // Takes over the connection; ask_window (may be empty: nothing can be
  // asked) is called once, when the window is first waited for.
  RloginLineDevice(std::unique_ptr<LineDevice> connection, WindowAsk ask_window);

  // The window the client reported: at once when one has come, else the
  // client is asked for it, once, and waited for at most limit, read by
  // whoever reads the device meanwhile (the serial driver's receiver). Asked
  // only here, so that the request follows the door's first text.
  std::optional<WindowSize> WaitForWindowSize(std::chrono::milliseconds limit) override;

  // The caller's bytes; count 0 when all that came was window-size messages.
  DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) override;
  DeviceResult Write(std::string_view bytes, int timeout_ms) override {
    return connection_->Write(bytes, timeout_ms);
  }
  ModemStatus Modem() override { return connection_->Modem(); }
  bool HungUp() override { return connection_->HungUp(); }
  void Interrupt() override { connection_->Interrupt(); }
  void Close(bool drop_dtr) override { connection_->Close(drop_dtr); }

 private:
  std::unique_ptr<LineDevice> connection_;
  WindowAsk ask_window_;
  bool asked_ = false;  // the request went out
  // Gives what pending_ holds, as much as buffer takes; the count given.
  std::size_t TakePending(std::span<std::uint8_t> buffer);

  std::vector<std::uint8_t> raw_;  // the receiver's read buffer
  std::string pending_;            // the caller's bytes not yet given (the receiver's own)
  // Guards the filter between the receiver and a wait for the window.
  std::mutex state_mutex_;
  RloginWindowFilter filter_;
  // Signalled, under state_mutex_, when a window comes or the connection is gone.
  std::condition_variable window_news_;
  bool gone_ = false;
};

}  // namespace kerblo
