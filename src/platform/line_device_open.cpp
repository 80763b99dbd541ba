// OpenPortOn on top of OpenLineDevice.
#include "platform/line_device_open.h"

namespace kerblo {

bool OpenPortOn(SerialPort& port, const std::string& line_name, std::int32_t speed, char parity,
                int data_bits, int stop_bits, PortOpening& opening) {
  // Closed before the name is even parsed, so a bad name also ends the port that was open.
  port.ClosePort(false);
  const LineName name = ParseLineName(line_name);
  if (name.kind == LineKind::kInvalid) {
    opening.error = "\"" + line_name + "\" is not a line name";
    return false;
  }
  OpenedLine line =
      OpenLineDevice(name, PortLineSettings(speed, parity, data_bits, stop_bits), opening.options);
  if (line.device == nullptr) {
    opening.error = line.error;
    return false;
  }
  // Plain pointers into what line.device owns; the move below passes on ownership without moving
  // the object, so they stay good.
  opening.telnet = line.telnet;
  opening.window = line.window;
  // Tests telnet rather than window: an rlogin line sets window alone and may still wait.
  const bool wait = opening.receiver_at_first_use && line.telnet == nullptr;
  port.OpenDevice(
      std::move(line.device), opening.wake,
      wait ? SerialPort::ReceiverStart::kAtFirstUse : SerialPort::ReceiverStart::kWithThePort);
  return true;
}

}  // namespace kerblo
