// One standard stream of a program the harness starts, sent down a pipe instead of
// the pty (a sysop who redirects the door's output) and read back whole.
#pragma once

#include <chrono>
#include <string>

namespace kerblo::testing {

class CapturedStream {
 public:
  CapturedStream();  // a failed pipe is reported as a test failure
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  // The writing end, for PtySession::Options (-1 when the pipe failed).
  int WriteFd() const { return write_fd_; }
  // Once the program is started: the test lets go of the writing end, so that
  // the pipe ends when the program does.
  void CloseWriter();
  // Everything written, read until the pipe ends (the writer is closed first) or
  // the timeout passes.
  std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace kerblo::testing
