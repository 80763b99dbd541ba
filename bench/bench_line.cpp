// The caller's pty and the wired door of the line benchmarks.
#include "bench_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line_device_open.h"

namespace kerblo::bench {

// Gives the line benchmarks a scripted caller on a pty master and a door whose port is opened on
// the slave's path, so the caller must be built first. Typing and reading try the descriptor at
// once and sleep in poll only when it cannot take or give bytes. Both read loops append to one
// buffer that is not cleared between calls. A setup that fails ends the process through Fail.
CallerPty::CallerPty() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char name[128];
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 ||
      ptsname_r(fd_, name, sizeof name) != 0) {
    Fail(std::string("cannot make a pty: ") + std::strerror(errno));
  }
  slave_path_ = name;
  // Raw mode stops the pty itself from echoing or translating bytes, which would mix with what the
  // door sends.
  termios raw{};
  if (tcgetattr(fd_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
}

CallerPty::~CallerPty() { Close(); }

void CallerPty::Close() {
  if (fd_ >= 0) close(fd_);
  // Forgetting the descriptor lets the destructor run after an explicit hang-up without closing a
  // number that may be in use again.
  fd_ = -1;
}

bool CallerPty::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The pty's input queue is full, so wait for room, then retry with the bytes still unsent;
      // an interrupted write retries at once.
      pollfd out{fd_, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool CallerPty::ReadUntil(std::string_view tail, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) received_.append(buffer, n);
    // Tested only after draining, against everything received since construction: with "ab"
    // waiting, a tail of "a" does not match.
    if (received_.ends_with(tail)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd in{fd_, POLLIN, 0};
    poll(&in, 1, static_cast<int>(left.count()));
  }
}

bool CallerPty::ReadUntilClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // A pty master reads end of file or EIO once the last holder of its slave is gone.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd in{fd_, POLLIN, 0};
    poll(&in, 1, static_cast<int>(left.count()));
  }
}

BenchDoor::BenchDoor(const std::string& line_path) {
  PortOpening opening;
  opening.wake = &wake;
  if (!OpenPortOn(port, line_path, 2400, 'N', 8, 1, opening)) {
    Fail("cannot open the line " + line_path + ": " + opening.error);
  }
  // The waiter polls the same wake the port was given, so line activity can end a wait.
  waiter.Register(wake.Fd());
  console.AttachLine(&port);
  info.ConnectBps = 2400;
  info.PortBps = 2400;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.DoorFileWritten = SecondsOfDay(clock.Now());
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    // 2 s and 500000 µs give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "benchmark failed: %s\n", message.c_str());
  // Exits with 1, where echo_latency and idle_cpu return 2 for a missed goal.
  std::exit(1);
}

}  // namespace kerblo::bench
