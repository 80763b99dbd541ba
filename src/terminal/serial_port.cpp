// The serial driver's rules: the receive ring with XON/XOFF towards the caller,
// the caller's own XON/XOFF holding the transmit ring, and the main line's
// direct output, all on one device shared under a mutex.
#include "terminal/serial_port.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>

namespace kerblo {
namespace {

constexpr int kDefaultReceiveSize = 4096;
constexpr int kDefaultTransmitSize = 1132;

// The receiver waits for bytes with no limit when it has nothing to send; a
// flow-control byte held back by a busy device is tried again after this.
constexpr int kNoLimit = -1;
constexpr int kRetryWaitMs = 10;
// The step of the main line's wait for CTS, and the longest a flow-control
// byte waits for room in the device.
constexpr int kSendStepMs = 10;
constexpr int kFlowWriteMs = 50;

int Next(int position, std::size_t size) {
  return static_cast<int>((static_cast<std::size_t>(position) + 1) % size);
}

}  // namespace

PortBuffers MakePortBuffers(std::int16_t receive_size, std::int16_t transmit_size,
                            std::int16_t xoff, std::int16_t xoff_again, std::int16_t xon) {
  PortBuffers buffers;
  buffers.receive_size = receive_size > 0 ? receive_size : kDefaultReceiveSize;
  buffers.transmit_size = transmit_size > 0 ? transmit_size : kDefaultTransmitSize;
  const int usable = buffers.receive_size - 1;
  buffers.xoff = xoff > 0 ? xoff : usable / 4 * 3;
  buffers.xoff_again = xoff_again > 0 ? xoff_again : usable / 10 * 9;
  buffers.xon = xon > 0 ? xon : usable / 4;
  return buffers;
}

SerialPort::SerialPort() { InitPortBuffers(kDefaultReceiveSize, 0, 0, 0, 0); }

SerialPort::~SerialPort() { ClosePort(false); }

void SerialPort::InitPortBuffers(std::int16_t receive_size, std::int16_t transmit_size,
                                 std::int16_t xoff, std::int16_t xoff_again, std::int16_t xon) {
  assert(!PortOpen() && "the rings are set up before the port opens");
  buffers_ = MakePortBuffers(receive_size, transmit_size, xoff, xoff_again, xon);
  receive_ring_.assign(static_cast<std::size_t>(buffers_.receive_size), 0);
  transmit_ring_.assign(static_cast<std::size_t>(buffers_.transmit_size), 0);
  receive_write_ = 0;
  receive_read_ = 0;
  receive_count_ = 0;
  transmit_write_ = 0;
  transmit_read_ = 0;
  xoff_pending_ = false;
  xoff_sent_ = false;
  remote_paused_ = false;
  receive_blocked_ = false;
  hung_up_ = false;
  bytes_taken_ = 0;
  send_stalled_ = false;
}

void SerialPort::OpenDevice(std::unique_ptr<LineDevice> device, WakeSignal* wake,
                            ReceiverStart start) {
  assert(device != nullptr);
  if (PortOpen()) ClosePort(false);
  device_ = std::move(device);
  wake_ = wake;
  hung_up_ = false;
  stop_ = false;
  send_stalled_ = false;
  receiver_due_ = true;
  if (start == ReceiverStart::kWithThePort) StartReceiver();
}

void SerialPort::StartReceiver() {
  receiver_due_ = false;
  if (PortOpen()) receiver_ = std::thread(&SerialPort::ReceiverLoop, this);
}

void SerialPort::StopReceiver() {
  stop_ = true;
  device_->Interrupt();
  if (receiver_.joinable()) receiver_.join();
}

void SerialPort::ClosePort(bool drop_dtr) {
  if (!PortOpen()) return;
  receiver_due_ = false;
  StopReceiver();
  {
    std::lock_guard lock(line_mutex_);
    device_->Close(drop_dtr);
    device_.reset();
  }
  wake_ = nullptr;
  xoff_sent_ = false;
}

void SerialPort::ReceiverLoop() {
  std::array<std::uint8_t, 512> buffer{};
  bool carrier = true;
  while (!stop_ && !hung_up_) {
    const int timeout = TransmitWorkWaiting() ? kRetryWaitMs : kNoLimit;
    const DeviceResult got = device_->Read(buffer, timeout);
    if (stop_) break;
    bool stored = false;
    for (std::size_t i = 0; i < got.count; ++i) {
      stored |= TakeReceivedByte(buffer[i]);
      // An XOFF goes out before the next byte is looked at, as a transmitter
      // interrupt would send it, so the second XOFF falls on its exact count.
      if (xoff_pending_) ServiceTransmit();
    }
    if (got.hung_up || device_->HungUp()) {
      MarkHungUp();
      break;
    }
    if (TransmitWorkWaiting()) ServiceTransmit();
    // Woken with nothing read: the modem lines may have changed, and a carrier
    // that came or went is for the main line to see at once.
    bool carrier_changed = false;
    if (got.count == 0) {
      const ModemStatus modem = device_->Modem();
      carrier_changed = modem.has_modem_lines && modem.dcd != carrier;
      if (carrier_changed) carrier = modem.dcd;
    }
    if ((stored || carrier_changed) && wake_ != nullptr) wake_->Raise();
  }
}

bool SerialPort::TakeReceivedByte(std::uint8_t byte) {
  bool stored = false;
  if (byte == kXon) {
    remote_paused_ = false;
  } else if (byte == kXoff) {
    remote_paused_ = true;
  } else if (!receive_blocked_) {
    const int write = receive_write_.load(std::memory_order_relaxed);
    const int next = Next(write, receive_ring_.size());
    if (next == receive_read_.load(std::memory_order_acquire)) {
      // Full: this byte and every later one are dropped until the next read.
      receive_blocked_ = true;
    } else {
      receive_ring_[static_cast<std::size_t>(write)] = byte;
      receive_write_.store(next, std::memory_order_release);
      const int count = receive_count_.fetch_add(1) + 1;
      if (count >= buffers_.xoff && (!xoff_sent_ || count == buffers_.xoff_again)) {
        xoff_pending_ = true;
      }
      stored = true;
    }
  }
  bytes_taken_.fetch_add(1, std::memory_order_release);
  return stored;
}

bool SerialPort::TransmitWorkWaiting() const {
  if (xoff_pending_ || device_->OwesOutput()) return true;
  return !remote_paused_ && transmit_read_.load(std::memory_order_relaxed) !=
                                transmit_write_.load(std::memory_order_acquire);
}

bool SerialPort::TransmitBlocked() {
  const ModemStatus modem = device_->Modem();
  return modem.has_modem_lines && !(modem.cts && modem.dsr);
}

bool SerialPort::WriteFlowByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  const DeviceResult wrote = device_->Write(std::string_view(&c, 1), kFlowWriteMs);
  if (wrote.hung_up) MarkHungUp();
  return wrote.count == 1;
}

void SerialPort::ServiceTransmit() {
  std::lock_guard lock(line_mutex_);
  if (hung_up_) return;
  // The device's own answers go first and whole: a flow-control byte must not
  // land inside one.
  if (device_->OwesOutput()) {
    if (device_->SendOwedOutput(kFlowWriteMs).hung_up) MarkHungUp();
    if (device_->OwesOutput()) return;
  }
  if (xoff_pending_) {
    if (TransmitBlocked() || !WriteFlowByte(kXoff)) return;
    xoff_pending_ = false;
    xoff_sent_ = true;
  }
  while (!remote_paused_) {
    const int read = transmit_read_.load(std::memory_order_relaxed);
    if (read == transmit_write_.load(std::memory_order_acquire)) return;
    if (TransmitBlocked() || !WriteFlowByte(transmit_ring_[static_cast<std::size_t>(read)])) {
      return;
    }
    transmit_read_.store(Next(read, transmit_ring_.size()), std::memory_order_release);
  }
}

void SerialPort::MarkHungUp() {
  if (!hung_up_.exchange(true) && wake_ != nullptr) wake_->Raise();
}

void SerialPort::Send(std::string_view bytes) {
  SendBytes(bytes);
  StartReceiverIfDue();
}

void SerialPort::SendBytes(std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  if (bytes.empty() || !PortOpen() || hung_up_) return;
  std::lock_guard lock(line_mutex_);
  const Clock::duration budget = send_stalled_
                                     ? Clock::duration(std::chrono::milliseconds(kStalledSendMs))
                                     : Clock::duration(send_stall_limit_);
  Clock::time_point last_progress = Clock::now();
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (hung_up_ || device_->HungUp()) {
      MarkHungUp();
      return;
    }
    const Clock::duration idle = Clock::now() - last_progress;
    if (idle >= budget) {
      send_stalled_ = true;
      return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(budget - idle);
    const ModemStatus modem = device_->Modem();
    DeviceResult wrote;
    if (modem.has_modem_lines && !modem.cts) {
      // Held by the caller's modem. With the carrier gone nobody will raise
      // CTS again, so the rest is not worth waiting for.
      if (!modem.dcd) return;
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSendStepMs)));
    } else {
      wrote = device_->Write(bytes.substr(done), static_cast<int>(left.count()));
      if (wrote.hung_up) {
        MarkHungUp();
        return;
      }
    }
    if (wrote.count > 0) {
      done += wrote.count;
      last_progress = Clock::now();
      send_stalled_ = false;
    }
    // The visit is ending: what the device would not take at once is dropped.
    if (wrote.ending) return;
  }
}

bool SerialPort::ReadRemoteByte(std::uint8_t& byte) {
  StartReceiverIfDue();
  const int read = receive_read_.load(std::memory_order_relaxed);
  if (read == receive_write_.load(std::memory_order_acquire)) {
    byte = 0;
    receive_blocked_ = false;
    return false;
  }
  byte = receive_ring_[static_cast<std::size_t>(read)];
  receive_read_.store(Next(read, receive_ring_.size()), std::memory_order_release);
  const int count = receive_count_.fetch_sub(1) - 1;
  if (xoff_sent_ && count <= buffers_.xon) {
    QueueTransmitByte(kXon);
    xoff_sent_ = false;
  }
  receive_blocked_ = false;
  return true;
}

bool SerialPort::ByteWaiting() {
  StartReceiverIfDue();
  // Only a look: the wake stays as it is. Lowering it here, after the carrier
  // was looked at, would lose the wake of a hang-up marked in between.
  return receive_read_.load(std::memory_order_relaxed) !=
         receive_write_.load(std::memory_order_acquire);
}

bool SerialPort::CarrierPresent() {
  if (!PortOpen() || hung_up_) return false;
  if (device_->HungUp()) {
    MarkHungUp();
    return false;
  }
  const ModemStatus modem = device_->Modem();
  return !modem.has_modem_lines || modem.dcd;
}

bool SerialPort::ClearToSend() {
  if (!PortOpen()) return false;
  const ModemStatus modem = device_->Modem();
  return !modem.has_modem_lines || modem.cts;
}

void SerialPort::QueueTransmitByte(std::uint8_t byte) {
  StartReceiverIfDue();
  const int write = transmit_write_.load(std::memory_order_relaxed);
  transmit_ring_[static_cast<std::size_t>(write)] = byte;
  const int next = Next(write, transmit_ring_.size());
  auto full = [&] { return next == transmit_read_.load(std::memory_order_acquire); };
  for (int waited = 0; full() && waited < kTransmitWaitMs && PortOpen(); ++waited) {
    device_->Interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!full()) transmit_write_.store(next, std::memory_order_release);
  // The receiver sends it; wake it from its wait.
  if (PortOpen()) device_->Interrupt();
}

int SerialPort::TransmitWaiting() const {
  const int size = static_cast<int>(transmit_ring_.size());
  return (transmit_write_.load() - transmit_read_.load() + size) % size;
}

}  // namespace kerblo
