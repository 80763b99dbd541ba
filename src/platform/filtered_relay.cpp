#include "platform/filtered_relay.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kerblo {
namespace {

constexpr std::size_t kRelayChunk = 16384;
// A connection that takes nothing for this long is given up.
constexpr int kOutsideWriteLimitMs = 10000;

// Writes all of bytes unless the peer takes nothing for limit_ms (-1: no
// limit); false when it is gone or stalled.
bool WriteAll(int fd, std::string_view bytes, int limit_ms) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd, POLLOUT, 0};
      if (poll(&entry, 1, limit_ms) == 0) return false;
      continue;
    }
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads what has come; 0 at end of file or on an error.
std::size_t ReadSome(int fd, std::array<char, kRelayChunk>& buffer) {
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

}  // namespace

void RelayThroughFilter(int outside_fd, int inside_fd,
                        const std::function<bool(std::string_view, std::string&)>& filter) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::array<char, kRelayChunk> buffer{};
  bool taking = true;      // the connection's bytes are still read
  bool outside_up = true;  // the connection still takes bytes
  for (;;) {
    std::array<pollfd, 2> fds = {{{inside_fd, POLLIN, 0}, {outside_fd, POLLIN, 0}}};
    const int ready = poll(fds.data(), taking ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (fds[0].revents != 0) {
      const std::size_t got = ReadSome(inside_fd, buffer);
      if (got == 0) break;
      if (outside_up)
        outside_up =
            WriteAll(outside_fd, std::string_view(buffer.data(), got), kOutsideWriteLimitMs);
    }
    if (taking && fds[1].revents != 0) {
      const std::size_t got = ReadSome(outside_fd, buffer);
      std::string passed;
      const bool more = got > 0 && filter(std::string_view(buffer.data(), got), passed);
      if (!passed.empty() && !WriteAll(inside_fd, passed, -1)) break;
      if (!more) {
        taking = false;
        // The caller has gone: the inner side reads end of file.
        if (got == 0) (void)shutdown(inside_fd, SHUT_WR);
      }
    }
  }
  (void)shutdown(outside_fd, SHUT_RDWR);
}

}  // namespace kerblo
