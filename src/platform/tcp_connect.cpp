// ConnectToListener: each address the host name gives, tried in turn within one
// deadline, with a non-blocking connect so a silent host cannot hold the start.
#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kerblo {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One address: the connected socket, or -1 with errno's reason in error.
int ConnectOne(const addrinfo& address, Clock::time_point deadline, std::string& error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = std::strerror(errno);
      close(fd);
      return -1;
    }
    pollfd out{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&out, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      error = "not connected within the time allowed";
      close(fd);
      return -1;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
      error = std::strerror(failure != 0 ? failure : errno);
      close(fd);
      return -1;
    }
  }
  // Each text of the door goes out as it is written, as on a serial line.
  const int on = 1;
  [[maybe_unused]] const int nodelay = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

int ConnectToListener(const std::string& host, const std::string& port, int timeout_ms,
                      std::string& error) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses); failed != 0) {
    error = "tcp:" + host + ":" + port + ": " + gai_strerror(failed);
    return -1;
  }
  int fd = -1;
  std::string why = "no address";
  for (const addrinfo* address = addresses; address != nullptr && fd < 0;
       address = address->ai_next) {
    if (MsLeft(deadline) == 0) break;
    fd = ConnectOne(*address, deadline, why);
  }
  freeaddrinfo(addresses);
  if (fd < 0) error = "tcp:" + host + ":" + port + ": " + why;
  return fd;
}

}  // namespace kerblo
