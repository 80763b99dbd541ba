// The relay's one poll over the caller, the door's socket and the signals.
#include "platform/socket_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/door_child.h"
#include "platform/system_clock.h"

namespace kerblo {
namespace {

// Moves bytes between a caller and a door in one poll loop until the door has ended and its last
// output is delivered or given up. Caller input goes through from_caller into to_door, and door
// output goes unchanged into to_caller. Both descriptors are made non-blocking, so a read or write
// that would block counts as no progress, not as a closed side. Signals arrive through a
// descriptor in the same poll.
bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Reads into buffer up to its limit; false at end of file or error.
bool ReadInto(int fd, std::string& buffer) {
  char chunk[4096];
  const std::size_t room = kRelayBuffer - buffer.size();
  const ssize_t got = read(fd, chunk, room < sizeof chunk ? room : sizeof chunk);
  if (got > 0) {
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

// Writes what the descriptor takes; false when it is gone.
bool WriteFrom(int fd, std::string& buffer) {
  const ssize_t sent = send(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent > 0) {
    buffer.erase(0, static_cast<std::size_t>(sent));
    return true;
  }
  return sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

int RelayToDoor(int caller_fd, int door_fd, pid_t door, const std::string& first_input,
                const std::function<std::string(std::string_view)>& from_caller) {
  sigset_t set;
  sigemptyset(&set);
  // Blocked signals stay pending for the signalfd. SIGCHLD needs no action of its own: it wakes
  // the poll, and the next watch.Check looks at the door.
  for (const int s : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  const int signal_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  (void)SetNonBlocking(caller_fd);
  (void)SetNonBlocking(door_fd);

  std::string to_door = from_caller(first_input);
  std::string to_caller;
  bool caller_open = true;
  bool door_open = true;
  bool door_told_eof = false;
  DoorProcess child(door);
  DoorWatch watch(child);

  for (;;) {
    const std::int64_t now = MonotonicMilliseconds();
    const bool ended = watch.Check(now);
    // The door's end alone is not enough, as its last bytes may still be in the socket or in
    // to_caller.
    if (ended && (!door_open || !caller_open) && (to_caller.empty() || !caller_open)) break;
    if (watch.LastWordsOver(now)) break;
    // End of file is passed on only after to_door is empty, so the door first gets all the caller
    // typed.
    if (!caller_open && !door_told_eof && to_door.empty()) {
      ShutDownSending(door_fd);
      door_told_eof = true;
    }

    pollfd fds[3] = {};
    fds[0] = {caller_fd, 0, 0};
    fds[1] = {door_fd, 0, 0};
    fds[2] = {signal_fd, POLLIN, 0};
    // Room is checked before the read, not after: 16383 bytes held plus a read of 4096 gives 20479
    // if the filter changes nothing.
    if (caller_open && to_door.size() < kRelayBuffer && !door_told_eof) fds[0].events |= POLLIN;
    if (caller_open && !to_caller.empty()) fds[0].events |= POLLOUT;
    if (door_open && to_caller.size() < kRelayBuffer) fds[1].events |= POLLIN;
    if (door_open && !to_door.empty()) fds[1].events |= POLLOUT;
    // poll skips a negative descriptor; otherwise a hung-up side would report POLLHUP each time
    // and the loop would spin.
    if (!caller_open) fds[0].fd = -1;
    if (!door_open) fds[1].fd = -1;
    // Once the door has ended, waking every 100 ms lets LastWordsOver be checked even when no
    // descriptor stirs.
    const int timeout = watch.HasEnded() ? 100 : -1;
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) break;

    if ((fds[2].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) SendSignal(door, SIGTERM);
      }
    }
    if ((fds[0].revents & POLLOUT) != 0 && !WriteFrom(caller_fd, to_caller)) caller_open = false;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && caller_open) {
      std::string raw;
      if (!ReadInto(caller_fd, raw)) caller_open = false;
      // raw is empty after end of file or a read that would block, so the filter must accept empty
      // input.
      to_door += from_caller(raw);
    }
    if ((fds[1].revents & POLLOUT) != 0 && !WriteFrom(door_fd, to_door)) door_open = false;
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && door_open) {
      if (!ReadInto(door_fd, to_caller)) door_open = false;
    }
    // With no one to take it, output is dropped, which keeps room to go on reading the door.
    if (!caller_open) to_caller.clear();
  }
  // The caller is gone and so is the door's socket: the door is ending.
  const int exit_code = watch.Finish(false);
  if (signal_fd >= 0) close(signal_fd);
  return exit_code;
}

}  // namespace kerblo
