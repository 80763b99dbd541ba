// The device under the serial driver: a serial tty, a pty, a socket or the
// standard descriptors, seen as bytes in and out plus the modem lines. The
// driver's rules live in SerialPort; this is all it asks of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kerblo {

// The modem lines of a device. A device without them (a pty, a socket, pipes)
// reports has_modem_lines false and counts as carrier, CTS and DSR raised.
struct ModemStatus {
  bool has_modem_lines = false;
  bool dcd = true;
  bool cts = true;
  bool dsr = true;
};

// What one read or write came to. hung_up: the other side is gone (end of
// file, EIO, POLLHUP, EPIPE, ECONNRESET or a hang-up signal); it stays gone.
// ending: a signal asked the visit to end, so the write did not wait for room
// (it took only what the device had room for at once); it stays so.
struct DeviceResult {
  std::size_t count = 0;
  bool hung_up = false;
  bool ending = false;
};

class LineDevice {
 public:
  virtual ~LineDevice() = default;

  // Waits at most timeout_ms (-1: with no limit) for received bytes, a
  // hang-up or a change of the modem lines, and takes what is there, up to
  // buffer.size(). Returns early with count 0 once Interrupt has been called.
  virtual DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) = 0;

  // Waits at most timeout_ms for room and writes as many of the bytes as the
  // device takes; count 0 when it took none in that time. Once a signal asks
  // the visit to end it does not wait (ending is set).
  virtual DeviceResult Write(std::string_view bytes, int timeout_ms) = 0;

  // The modem lines as they are at the moment of the call.
  virtual ModemStatus Modem() = 0;

  // True once the device has seen the other side hang up.
  virtual bool HungUp() = 0;

  // Makes a Read waiting on another thread return at once. Safe from any
  // thread. A device with modem lines calls it itself when they change.
  virtual void Interrupt() = 0;

  // Releases the device. DTR stays raised unless drop_dtr, so the modem keeps
  // the call for whoever takes the line next.
  virtual void Close(bool drop_dtr) = 0;

  // Bytes the device owes the other side on its own account (a protocol's
  // answers). The driver sends them under the lock it holds for every write,
  // between two texts, so they never land inside one. Most devices owe none.
  virtual bool OwesOutput() { return false; }
  // Sends what is owed, waiting at most timeout_ms for room; what does not go
  // stays owed. count and hung_up as for Write.
  virtual DeviceResult SendOwedOutput(int /*timeout_ms*/) { return {}; }
};

// How the receiver tells the main line's wait that something arrived: raised
// after bytes are stored, the carrier changes or the line hangs up, always once
// the new state can be seen. Only the wait lowers it, before the looks that
// follow it, so a state marked after a look still wakes the next wait. Raise
// is called from the receiver's thread.
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  virtual void Raise() = 0;
};

}  // namespace kerblo
