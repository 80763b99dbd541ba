// The connection to a listener that the BBS opened for the door: tcp:<host>:<port>.
#pragma once

#include <string>

namespace kerblo {

// The longest the door waits for the connection to be made.
inline constexpr int kConnectTimeoutMs = 10000;

// Connects to host and port (a numeric port 1-65535) and returns the connected
// socket, close-on-exec, with small writes sent at once; -1 with the reason in
// error when the connection is refused or not made within timeout_ms.
int ConnectToListener(const std::string& host, const std::string& port, int timeout_ms,
                      std::string& error);

}  // namespace kerblo
