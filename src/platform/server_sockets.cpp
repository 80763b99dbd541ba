// Listening and accepting with the socket calls, every descriptor close-on-exec
// so that no door inherits one it was not given.
#include "platform/server_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/exit_codes.h"

namespace kerblo {
namespace {

// Opens listening sockets, accepts callers and moves bytes with a time limit. Accepted connections
// are blocking, so the timed calls first wait in WaitFor and then make one attempt at the
// transfer. PeekWithin and TakeBytes belong together: the first shows bytes without removing them,
// the second removes as many as the reader used. Sends to a socket pass MSG_NOSIGNAL, so a
// vanished peer gives an error instead of SIGPIPE.
constexpr int kBacklog = 512;

PeerAddress FromSockaddr(const sockaddr_storage& storage) {
  PeerAddress peer;
  if (storage.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
    std::memcpy(peer.bytes.data(), &v4.sin_addr, 4);
    return peer;
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    // An IPv4 caller on an IPv6 listener arrives in mapped form, with its address in the last 4 of
    // the 16 bytes. Storing just those, with ipv6 false and the rest zero, makes it compare equal
    // to the same caller on an IPv4 listener.
    std::memcpy(peer.bytes.data(), &v6.sin6_addr.s6_addr[12], 4);
    return peer;
  }
  peer.ipv6 = true;
  std::memcpy(peer.bytes.data(), &v6.sin6_addr, 16);
  return peer;
}

// True when the descriptor is ready, which includes a hang-up or an error, and false only on a
// timeout. After an interrupting signal the full timeout_ms starts again.
bool WaitFor(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // the call that follows reports the error
  }
}

}  // namespace

std::string PeerAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text) == nullptr) return "?";
  return text;
}

std::optional<PeerAddress> ParseIpAddress(const std::string& host) {
  PeerAddress peer;
  // inet_pton takes numeric addresses only, so a host name gives nullopt and no name lookup can
  // hold up the caller.
  if (inet_pton(AF_INET, host.c_str(), peer.bytes.data()) == 1) return peer;
  if (inet_pton(AF_INET6, host.c_str(), peer.bytes.data()) == 1) {
    peer.ipv6 = true;
    return peer;
  }
  return std::nullopt;
}

Outcome OpenListener(const std::string& host, int port, bool ipv6_only, Listening& listening) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &reinterpret_cast<sockaddr_in&>(storage).sin_addr) == 1) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    // The cast keeps the low 16 bits, so port must lie within 0 to 65535: 70000 would become 4464.
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof v4;
  } else if (inet_pton(AF_INET6, host.c_str(),
                       &reinterpret_cast<sockaddr_in6&>(storage).sin6_addr) == 1) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof v6;
    family = AF_INET6;
  } else {
    return Outcome(kExitServerFailed, "not an IPv4 or IPv6 address: " + host);
  }
  const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Outcome(kExitServerFailed, std::strerror(errno));
  const int on = 1;
  const int v6_only = ipv6_only ? 1 : 0;
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  // The options must be set before bind to have effect. SO_REUSEADDR lets a restarted server take
  // its port while old connections still linger, and getsockname comes last because port 0 is
  // given its number by then.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      (family == AF_INET6 &&
       setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) ||
      bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
      listen(fd, kBacklog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0) {
    // The error text is taken before close, which may change errno. listening is filled in only
    // after every step has worked.
    Outcome failed(kExitServerFailed, std::strerror(errno));
    close(fd);
    return failed;
  }
  listening.port =
      ntohs(bound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(bound).sin_port
                                       : reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
  listening.fd = fd;
  return {};
}

AcceptResult AcceptConnection(int listen_fd) {
  AcceptResult result;
  for (;;) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    if (fd >= 0) {
      result.fd = fd;
      result.peer = FromSockaddr(storage);
      const int on = 1;
      // Short texts go out at once rather than waiting to be joined.
      (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return result;
    }
    // A caller that left before being accepted is skipped and the next one tried. With none
    // waiting, EAGAIN leads to the return below with fd -1 and out_of_descriptors false.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // In these cases the caller stays in the queue and the listener stays readable, so a loop that
    // polled again at once would spin; the flag tells it to pause.
    result.out_of_descriptors =
        errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
    return result;
  }
}

void WriteWithoutWaiting(int fd, std::string_view bytes) {
  (void)send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// kOk with a count of 0 means that nothing was there after all, not end of file. buffer must not
// be empty, as a read into no space returns 0 and would pass for kClosed.
IoResult ReadWithin(int fd, std::span<std::uint8_t> buffer, int timeout_ms) {
  if (!WaitFor(fd, POLLIN, timeout_ms)) return {IoStatus::kTimedOut, 0};
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) return {IoStatus::kOk, static_cast<std::size_t>(got)};
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {IoStatus::kOk, 0};
    return {IoStatus::kClosed, 0};
  }
}

IoResult PeekWithin(int fd, std::span<std::uint8_t> buffer, int timeout_ms) {
  if (!WaitFor(fd, POLLIN, timeout_ms)) return {IoStatus::kTimedOut, 0};
  for (;;) {
    // The bytes stay queued, so another peek before TakeBytes returns at once with the same ones
    // instead of waiting for more.
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return {IoStatus::kOk, static_cast<std::size_t>(got)};
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {IoStatus::kOk, 0};
    return {IoStatus::kClosed, 0};
  }
}

bool TakeBytes(int fd, std::size_t count) {
  std::array<char, 512> sink{};
  while (count > 0) {
    // This recv blocks without a limit, so count must not exceed what a peek has shown. A count of
    // 1300 is taken as 512, 512 and 276.
    const ssize_t got = recv(fd, sink.data(), std::min(count, sink.size()), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteWithin(int fd, std::string_view bytes, int timeout_ms) {
  while (!bytes.empty()) {
    // The limit applies to each wait, not to the whole text: a peer that keeps taking a little can
    // stretch the call well beyond timeout_ms.
    if (!WaitFor(fd, POLLOUT, timeout_ms)) return false;
    // MSG_DONTWAIT makes a blocking socket take what fits and return; without it send could wait
    // past the limit for the rest to fit.
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A pipe is no socket: written plainly (a status pipe's reader outlives the writer).
    if (sent < 0 && errno == ENOTSOCK) sent = write(fd, bytes.data(), bytes.size());
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void CloseDescriptor(int fd) {
  // Descriptors that were never opened hold -1 and are passed over, so callers need no check of
  // their own.
  if (fd >= 0) close(fd);
}

}  // namespace kerblo
