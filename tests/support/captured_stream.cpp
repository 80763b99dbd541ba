// Reading a program's redirected stream back from its pipe.
#include "support/captured_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kerblo::testing {

// Owns a pipe whose writing end goes to a started program and whose reading end is drained here.
// End of file comes only when all copies of the writing end are closed, so ReadAll first drops the
// test's own; the program must have been started by then. A failed pipe leaves both descriptors at
// -1, which the other methods check for.
CapturedStream::CapturedStream() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

CapturedStream::~CapturedStream() {
  CloseWriter();
  if (read_fd_ >= 0) ::close(read_fd_);
}

void CapturedStream::CloseWriter() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

std::string CapturedStream::ReadAll(std::chrono::milliseconds timeout) {
  CloseWriter();
  std::string got;
  if (read_fd_ < 0) return got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the stream did not end; read so far: " << got;
      return got;
    }
    pollfd in{read_fd_, POLLIN, 0};
    const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes round again, and the spent deadline then reports the failure.
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace kerblo::testing
