// poll(2), socketpair(2), dup2(2), close_range(2) and the descriptor limit.
#include "platform/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kerblo {

// Wraps the system's descriptor calls and keeps no state between them. A poll's wishes and answers
// travel in the same entries, matched to the system's list by index. The socket pairs are made
// close-on-exec, so an end outlives an exec only once MoveDescriptor has put it on a number
// without that flag.
bool PollAll(std::vector<PollEntry>& entries, int timeout_ms) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].fd;
    fds[i].events = static_cast<short>((entries[i].want_read ? POLLIN : 0) |
                                       (entries[i].want_write ? POLLOUT : 0));
  }
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // After a timeout or an interruption every answer is cleared, so none is left over from an
    // earlier poll.
    const int got = ready > 0 ? fds[i].revents : 0;
    entries[i].readable = (got & POLLIN) != 0;
    entries[i].writable = (got & POLLOUT) != 0;
    entries[i].hung_up = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return ready >= 0 || errno == EINTR;
}

std::optional<std::pair<int, int>> MakeStatusPipe() {
  const auto pair = MakeSocketPair();
  if (!pair) return std::nullopt;
  // Each end has its own status flags, so the visit's end stays blocking.
  if (fcntl(pair->first, F_SETFL, O_NONBLOCK) != 0) {
    close(pair->first);
    close(pair->second);
    return std::nullopt;
  }
  return pair;
}

std::optional<std::pair<int, int>> MakeSocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  return std::pair{fds[0], fds[1]};
}

void ShutDownSending(int fd) { (void)shutdown(fd, SHUT_WR); }

std::string ReadAvailable(int fd, bool& closed) {
  closed = false;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) return std::string(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno == EINTR) continue;
    // Nothing waiting yet returns "" with closed false; any other read error counts as closed.
    closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return {};
  }
}

void CloseDescriptorsFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  // Where close_range fails, each number below the limit is closed in turn.
  const long most = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < most; ++fd) close(static_cast<int>(fd));
}

bool CloseDescriptorsOnExecFrom(int first) {
  return close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0;
}

bool MoveDescriptor(int fd, int wanted) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared directly.
  if (fd == wanted) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, wanted) == wanted;
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace kerblo
