// OpenPortOn: the caller's line, named as KERBLO_COM<N> or a DOOR32.SYS names
// it, opened at the door file's speed and handed to the serial driver.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line_device_posix.h"
#include "terminal/serial_port.h"

namespace kerblo {

struct PortOpening {
  WakeSignal* wake = nullptr;  // raised when bytes arrive; outlives the open port
  LineOptions options;
  // The driver's receiver starts at the line's first use rather than with the
  // port; a telnet line's starts with the port all the same, since the client's
  // answers to the opening offers are read before the first text.
  bool receiver_at_first_use = false;
  std::string error;  // filled when the line cannot be opened
  // Set when the line opened is a telnet one: its device, owned by the port
  // and gone when the port closes.
  TelnetLineDevice* telnet = nullptr;
  // Set when the line opened reports the caller's window (telnet, rlogin):
  // owned by the port and gone when the port closes.
  WindowReport* window = nullptr;
};

// Opens the line named line_name at the speed and framing the BIOS parameter
// byte and divisor give (2000 runs at 9600) and starts the driver on it. An
// open port is closed first, keeping DTR. False when the line cannot be opened;
// the driver is then left closed.
bool OpenPortOn(SerialPort& port, const std::string& line_name, std::int32_t speed, char parity,
                int data_bits, int stop_bits, PortOpening& opening);

}  // namespace kerblo
