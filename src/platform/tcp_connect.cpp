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

// Why one address gave no connection: an errno, or kNoAnswer.
constexpr int kNoAnswer = -1;

// The listener as the sysop wrote it: host:port, an IPv6 host in brackets.
std::string ListenerText(const std::string& host, const std::string& port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

// Whole seconds as a number, a part of a second with one decimal.
std::string SecondsText(int ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// One address: the connected socket, or -1 with the reason in failure.
int ConnectOne(const addrinfo& address, Clock::time_point deadline, int& failure) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    failure = errno;
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      failure = errno;
      close(fd);
      return -1;
    }
    pollfd out{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&out, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      failure = kNoAnswer;
      close(fd);
      return -1;
    }
    int refused = 0;
    socklen_t length = sizeof refused;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &refused, &length) != 0 || refused != 0) {
      failure = refused != 0 ? refused : errno;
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
  const std::string listener = ListenerText(host, port);
  addrinfo* addresses = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses); failed != 0) {
    error = "no address for " + listener + ": " + gai_strerror(failed);
    return -1;
  }
  int fd = -1;
  int failure = kNoAnswer;
  for (const addrinfo* address = addresses; address != nullptr && fd < 0;
       address = address->ai_next) {
    if (MsLeft(deadline) == 0) break;
    fd = ConnectOne(*address, deadline, failure);
  }
  freeaddrinfo(addresses);
  if (fd >= 0) return fd;
  if (failure == kNoAnswer) {
    error = "no answer from " + listener + " in " + SecondsText(timeout_ms) + " s";
  } else if (failure == ECONNREFUSED) {
    error = "connection to " + listener + " refused";
  } else {
    error = "connection to " + listener + " failed: " + std::strerror(failure);
  }
  return -1;
}

}  // namespace kerblo
