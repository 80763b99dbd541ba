// The game server's sockets: listening on the addresses the sysop names,
// accepting callers without blocking, and the bounded reads and writes a
// visit makes on its connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/outcome.h"

namespace kerblo {

// A peer's address as the limits compare it: IPv4 (an IPv4-mapped IPv6
// address counts as its IPv4 address) or IPv6, in network byte order.
struct PeerAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};  // the first 4 for IPv4
  bool operator==(const PeerAddress&) const = default;
  std::string Text() const;
};

// A socket listening for callers: non-blocking, close-on-exec, and the port it took.
struct Listening {
  int fd = -1;
  int port = 0;
};

// Listens on host (an IPv4 or IPv6 address, without brackets) and port; port 0
// takes a free one, which listening gives. An IPv6 listener takes IPv4
// callers too ("::" then listens on both families) unless ipv6_only. On
// failure kExitServerFailed, and why in the system's words.
Outcome OpenListener(const std::string& host, int port, bool ipv6_only, Listening& listening);

// host as a peer address, if it is an IPv4 or IPv6 address.
std::optional<PeerAddress> ParseIpAddress(const std::string& host);

struct AcceptResult {
  int fd = -1;  // the connection, close-on-exec and blocking, or -1
  PeerAddress peer;
  bool out_of_descriptors = false;  // no descriptor to take it with: wait before trying again
};
// Takes one waiting connection from a non-blocking listener; fd -1 when none waits.
AcceptResult AcceptConnection(int listen_fd);

// Writes what the socket takes at once, never waiting (the busy line).
void WriteWithoutWaiting(int fd, std::string_view bytes);

enum class IoStatus { kOk, kTimedOut, kClosed };
struct IoResult {
  IoStatus status = IoStatus::kOk;
  std::size_t count = 0;
};
// Reads what has come within timeout_ms (-1: no limit); kClosed at end of file or error.
IoResult ReadWithin(int fd, std::span<std::uint8_t> buffer, int timeout_ms);
// As ReadWithin, but the bytes stay on the socket for the next read: a reader
// that wants only some of them takes those with TakeBytes, and whoever reads
// after it gets the rest.
IoResult PeekWithin(int fd, std::span<std::uint8_t> buffer, int timeout_ms);
// Reads and drops count bytes that a peek has shown are there; false when the
// socket is gone first.
bool TakeBytes(int fd, std::size_t count);
// Writes all of bytes unless the peer takes nothing for timeout_ms or is gone.
bool WriteWithin(int fd, std::string_view bytes, int timeout_ms);

void CloseDescriptor(int fd);

}  // namespace kerblo
