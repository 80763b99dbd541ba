// The caller's line on Linux: how a port number names a line (a device path,
// a descriptor left open by the BBS, or the standard descriptors) and the
// LineDevice that drives it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/line_device.h"
#include "terminal/rlogin_line_device.h"
#include "terminal/serial_settings.h"
#include "terminal/telnet_line_device.h"

namespace kerblo {

enum class LineKind {
  kDevice,      // a serial tty, a USB serial adapter, a pty: opened and set raw
  kDescriptor,  // fd:<n>, a socket or a tty, used as it is
  kStdio,       // the caller on descriptors 0 and 1
  kTelnet,      // telnet:<n>, a raw telnet connection left open as a descriptor
  kRlogin,      // rlogin:<n>, an rlogin connection past its handshake, left open
  kTcp,         // tcp:<host>:<port>, a listener of the BBS the door connects to
  kInvalid,     // "fd:" followed by something that is not a descriptor number
};

struct LineName {
  LineKind kind = LineKind::kInvalid;
  std::string path;  // kDevice
  int fd = -1;       // kDescriptor, kTelnet, kRlogin
  std::string host;  // kTcp
  std::string port;  // kTcp, digits of 1 to 65535
};

// Reads a line's name: "stdio", "fd:<n>", "telnet:<n>", "rlogin:<n>", "tcp:<host>:<port>"
// (an IPv6 host in brackets) or a device path.
LineName ParseLineName(std::string_view value);

// The name of port 1 to 4 (clamped): the value of KERBLO_COM<N>, or
// /dev/ttyS<N-1> when that is unset or empty.
std::string LineNameForPort(int port);

// The names of the four ports, read from the environment once when the program
// starts and handed to every part that needs a port's line.
struct PortLines {
  std::array<std::string, 4> names;  // ports 1 to 4
  std::array<bool, 4> set{};         // KERBLO_COM<N> named the port's line

  // The name of port 1 to 4 (clamped).
  const std::string& Of(int port) const {
    return names[static_cast<std::size_t>(ClampPortNumber(port) - 1)];
  }
  // The sysop named port 1 to 4's line (clamped), rather than leaving it /dev/ttyS<N-1>.
  bool IsSet(int port) const { return set[static_cast<std::size_t>(ClampPortNumber(port) - 1)]; }
};
PortLines ReadPortLines();

struct LineOptions {
  // The signals of platform/signals.h end the visit: from the first on, a
  // write no longer waits for room, and after a hang-up signal a line
  // without modem lines counts as gone (one with them goes by DCD).
  bool end_on_signals = false;
};

struct OpenedLine {
  std::unique_ptr<LineDevice> device;  // null when the line cannot be opened
  std::string error;                   // why, for the sysop
  // The device itself when the line is a telnet one; it lives as long as device.
  TelnetLineDevice* telnet = nullptr;
  // Where the caller's window is reported, on a telnet or rlogin line; it lives
  // as long as device.
  WindowReport* window = nullptr;
};

// Opens a line. A device, and a standard input that is a terminal, are set
// raw at the settings' speed and framing, CLOCAL on, HUPCL and software flow
// control off, DTR and RTS raised. A descriptor must be open and be a terminal
// or a socket; on a telnet one the door's offers (the window size asked for
// among them) have gone out when it returns; on an rlogin one the urgent
// request for the client's window goes out when the window is first waited for.
// A tcp: line is connected within kConnectTimeoutMs. A write to a gone line is
// only an error: sockets are written without SIGPIPE, and for the other kinds
// the program's signal set-up (InstallSignalHandlers) ignores it.
OpenedLine OpenLineDevice(const LineName& name, const LineSettings& settings,
                          const LineOptions& options);

}  // namespace kerblo
