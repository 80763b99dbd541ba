// A raw telnet connection as the serial driver's device: the telnet protocol
// sits between the connection and the driver's rules, so the driver sees only
// the caller's bytes, and the door's bytes reach the client as telnet data.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/line_device.h"
#include "terminal/telnet_filter.h"

namespace kerblo {

class TelnetLineDevice : public LineDevice, public WindowReport {
 public:
  // Takes over the connection, speaking telnet through libtelnet's calls
  // (which must outlive the device). The opening offers are owed at once: send
  // them with SendOwedOutput before the first text.
  TelnetLineDevice(std::unique_ptr<LineDevice> connection, const TelnetCalls& calls,
                   TelnetFilter::Options options = {});

  // With the window size asked for: waits at most limit for the client's
  // answer, read by whoever reads the device meanwhile (the serial driver's
  // receiver). The window it reported; nullopt when it did not answer
  // in time (a refusal included), hung up, or was not asked.
  std::optional<WindowSize> WaitForWindowSize(std::chrono::milliseconds limit) override;

  // The caller's data from what the client sent; count 0 when it was all
  // telnet. The answers it calls for become owed.
  DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) override;
  // count is in the door's bytes; a 255 whose doubling is half sent counts as
  // sent, its second half going first on the next write.
  DeviceResult Write(std::string_view bytes, int timeout_ms) override;
  ModemStatus Modem() override { return connection_->Modem(); }
  bool HungUp() override { return connection_->HungUp(); }
  void Interrupt() override { connection_->Interrupt(); }
  void Close(bool drop_dtr) override { connection_->Close(drop_dtr); }

  bool OwesOutput() override;
  DeviceResult SendOwedOutput(int timeout_ms) override;

 private:
  // Sends the rest of a unit already begun (half a doubled 255, part of an
  // answer), which must go before anything else; true when nothing is left.
  bool FinishStarted(int timeout_ms, bool& hung_up, bool& ending);

  std::unique_ptr<LineDevice> connection_;
  std::vector<std::uint8_t> raw_;  // the receiver's read buffer
  // Held for every write to the connection, so the pieces of one unit stay
  // together whoever writes.
  std::mutex write_mutex_;
  // Guards the filter and the owed bytes between the receiver and the writers;
  // never held while waiting on the connection.
  std::mutex state_mutex_;
  TelnetFilter filter_;
  // Signalled, under state_mutex_, when the window answer comes or the
  // connection is found gone.
  std::condition_variable window_news_;
  bool gone_ = false;
  std::string owed_;     // answers not begun
  std::string started_;  // the unsent rest of a unit begun
};

}  // namespace kerblo
