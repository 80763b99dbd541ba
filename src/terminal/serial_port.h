// The serial driver: a receiver beside the main line fills the receive ring
// from the device with XON/XOFF flow control towards the caller, the main line
// sends text straight to the device, and carrier comes from DCD or hang-up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/line.h"
#include "terminal/line_device.h"

namespace kerblo {

inline constexpr std::uint8_t kXon = 17;
inline constexpr std::uint8_t kXoff = 19;

// Ring sizes and flow-control thresholds on the number of bytes held.
struct PortBuffers {
  int receive_size = 4096;  // holds at most one less
  int transmit_size = 1132;
  int xoff = 3069;        // XOFF at this many or more
  int xoff_again = 3681;  // a second XOFF at exactly this many
  int xon = 1023;         // XON when read down to this many or fewer
};

// The sizes and thresholds InitPortBuffers selects; 0 or less takes the
// default. The thresholds default to 3/4, 9/10 and 1/4 of receive_size - 1.
PortBuffers MakePortBuffers(std::int16_t receive_size, std::int16_t transmit_size,
                            std::int16_t xoff, std::int16_t xoff_again, std::int16_t xon);

class SerialPort : public Line {
 public:
  // The rings as InitPortBuffers(4096, 0, 0, 0, 0) makes them; no port open.
  SerialPort();
  // Closes an open port, keeping DTR.
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Clears every flag, position and count and allocates the rings. Only while
  // no port is open.
  void InitPortBuffers(std::int16_t receive_size, std::int16_t transmit_size, std::int16_t xoff,
                       std::int16_t xoff_again, std::int16_t xon);

  // When the receiver starts: with the port, or at the line's first use (the
  // end of the first Send, the first ByteWaiting, ReadRemoteByte or
  // QueueTransmitByte), so that a door's first screen is on its way before a
  // thread is made for the receiver. Until then the caller's bytes wait in the
  // device.
  enum class ReceiverStart { kWithThePort, kAtFirstUse };

  // Takes over an opened device and starts the receiver as start says; an
  // open port is closed first, keeping DTR. wake (may be null) is raised when
  // bytes arrive or the line hangs up; it must outlive the open port.
  void OpenDevice(std::unique_ptr<LineDevice> device, WakeSignal* wake,
                  ReceiverStart start = ReceiverStart::kWithThePort);

  // Stops the receiver and releases the device: DTR stays raised unless
  // drop_dtr. Nothing happens when no port is open. The rings keep their
  // contents; only XoffSent is cleared.
  void ClosePort(bool drop_dtr);
  bool PortOpen() const { return device_ != nullptr; }

  // Writes the bytes to the device in one go and returns once all are taken,
  // or once the line is found gone or stalled (see SetSendStallLimit), or a
  // signal asks the visit to end: then the rest is dropped and every later
  // text goes out only as far as the device takes it at once. Waits for CTS
  // where the device has modem lines. Nothing is sent with no port open.
  void Send(std::string_view bytes) override;
  // Takes the next byte of the receive ring; when the ring has drained to the
  // XON threshold after an XOFF, queues the XON. Clears ReceiveBlocked.
  bool ReadRemoteByte(std::uint8_t& byte) override;
  bool ByteWaiting() override;
  // DCD where the device has modem lines, else present until hang-up; false
  // with no port open.
  bool CarrierPresent() override;

  // Puts a byte in the transmit ring for the receiver to send when the caller
  // has not paused sending and CTS and DSR are raised. A full ring is waited on
  // for up to kTransmitWaitMs, then the byte is dropped.
  void QueueTransmitByte(std::uint8_t byte);
  // CTS, or true where the device has no modem lines; false with no port open.
  bool ClearToSend();

  // What the driver holds, as the receiver has left it.
  int ReceiveCount() const { return receive_count_.load(); }
  bool ReceiveBlocked() const { return receive_blocked_.load(); }
  bool XoffSent() const { return xoff_sent_.load(); }
  bool RemotePaused() const { return remote_paused_.load(); }
  // Every byte the receiver has taken from the device, stored or not.
  std::uint64_t BytesTaken() const { return bytes_taken_.load(); }
  // Bytes in the transmit ring not yet sent.
  int TransmitWaiting() const;
  const PortBuffers& Buffers() const { return buffers_; }

  // The longest one Send waits without the device taking a byte before it
  // gives up the rest of the text (kSendStallMs unless set); after that, until
  // a byte goes out again, each Send waits only kStalledSendMs.
  void SetSendStallLimit(std::chrono::milliseconds limit) { send_stall_limit_ = limit; }
  std::chrono::milliseconds SendStallLimit() const { return send_stall_limit_; }
  static constexpr int kSendStallMs = 5000;
  static constexpr int kStalledSendMs = 20;
  static constexpr int kTransmitWaitMs = 500;

 private:
  void StartReceiver();
  void StartReceiverIfDue() {
    if (receiver_due_) StartReceiver();
  }
  void SendBytes(std::string_view bytes);
  void ReceiverLoop();
  // The handler's work on one received byte; true when it was stored.
  bool TakeReceivedByte(std::uint8_t byte);
  // Sends a pending XOFF, else the transmit ring, as far as the caller and the
  // modem lines allow. Runs on the receiver under line_mutex_.
  void ServiceTransmit();
  bool TransmitBlocked();
  bool TransmitWorkWaiting() const;
  // Writes a flow-control byte; false when the device did not take it.
  bool WriteFlowByte(std::uint8_t byte);
  void MarkHungUp();
  void StopReceiver();

  PortBuffers buffers_;
  std::vector<std::uint8_t> receive_ring_;
  std::vector<std::uint8_t> transmit_ring_;
  // The receiver alone advances receive_write_ and transmit_read_; the main
  // line alone advances receive_read_ and transmit_write_.
  std::atomic<int> receive_write_{0};
  std::atomic<int> receive_read_{0};
  std::atomic<int> receive_count_{0};
  std::atomic<int> transmit_write_{0};
  std::atomic<int> transmit_read_{0};

  std::atomic<bool> xoff_pending_{false};
  std::atomic<bool> xoff_sent_{false};
  std::atomic<bool> remote_paused_{false};
  std::atomic<bool> receive_blocked_{false};
  std::atomic<bool> hung_up_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_taken_{0};
  bool send_stalled_ = false;  // main line only
  bool receiver_due_ = false;  // main line only: the receiver waits for first use
  std::chrono::milliseconds send_stall_limit_{kSendStallMs};

  // Held for every write to the device, so a flow-control byte never lands in
  // the middle of the main line's output.
  std::mutex line_mutex_;
  std::unique_ptr<LineDevice> device_;
  WakeSignal* wake_ = nullptr;
  std::thread receiver_;
};

}  // namespace kerblo
