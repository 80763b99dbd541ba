// Runs a built program on a pseudo-terminal of its own, as a sysop would at the
// console, and plays the caller on a second pty that the door opens as its line.
// Everything a program writes is kept as bytes and fed to a libvterm screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

namespace kerblo::testing {

using std::chrono::milliseconds;

// How a program ended.
struct ExitStatus {
  int code = -1;   // the exit code, when it exited
  int signal = 0;  // the signal that ended it, else 0
  bool Exited() const { return signal == 0; }
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
inline ExitStatus ExitedWith(int code) { return ExitStatus{code, 0}; }

// One end of a pty that the harness reads. Every live endpoint is drained while any
// of them is waited on, so a program never blocks on a full pty that the test is
// not looking at just then. Endpoints are driven from the test's one thread.
class PtyEndpoint {
 public:
  PtyEndpoint();
  virtual ~PtyEndpoint();
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;

  // Every byte read so far, as written by the program.
  const std::string& Output() const { return output_; }
  const VtermScreen& Screen() const { return screen_; }

  // Reads for the whole of duration (to see that something does NOT appear).
  void ReadFor(milliseconds duration);
  // Reads until text has been shown: on the screen now, or on a row that has
  // scrolled off it. On failure the message holds the screen.
  ::testing::AssertionResult WaitForText(std::string_view text,
                                         milliseconds timeout = milliseconds(10000));
  // Reads until the raw bytes written since start_offset hold bytes.
  ::testing::AssertionResult WaitForOutput(std::string_view bytes,
                                           milliseconds timeout = milliseconds(10000),
                                           std::size_t start_offset = 0);
  // Reads until done() holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& done, milliseconds timeout);

  // Writes bytes to the program (keys typed); false when they could not all go.
  bool Type(std::string_view bytes);

  // The master side has reported end of file or a hang-up.
  bool Closed() const { return fd_ < 0 || eof_; }

 protected:
  int fd_ = -1;  // the pty master
  bool eof_ = false;
  std::string output_;
  VtermScreen screen_;

  // How read bytes reach the screen (the local screen is UTF-8, a line is CP437).
  virtual void Feed(std::string_view bytes) = 0;
  // Reads what is waiting now, without blocking.
  void Drain();
  void CloseMaster();

 private:
  friend void PumpPtys(int timeout_ms);
};

// Waits up to timeout_ms for any live endpoint to have bytes, then drains them all.
void PumpPtys(int timeout_ms);

// A program running on its own 80x25 pty.
class PtySession : public PtyEndpoint {
 public:
  struct Options {
    std::string program;            // path of the program
    std::vector<std::string> args;  // arguments after the program's name
    // Added to (or replacing in) the test's environment. TERM=xterm and
    // LC_ALL=C.UTF-8 come first unless named here.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> env_remove;  // names taken out of the environment
    std::string working_directory;        // empty: the test's own
    int rows = VtermScreen::kRows;
    int columns = VtermScreen::kColumns;
    bool answer_queries = true;  // the screen answers cursor position requests
    // Descriptors the program gets as its standard output and standard error in
    // place of the pty (-1: the pty). The test keeps and closes its own copies.
    int stdout_fd = -1;
    int stderr_fd = -1;
    // Descriptors the program inherits, as a board leaves a caller's line open
    // for a door: {its number in the program, the test's descriptor}. Numbers 0
    // to 2 are the program's pty.
    std::vector<std::pair<int, int>> inherit;
  };

  // Starts the program; on failure returns null and sets error.
  static std::unique_ptr<PtySession> Start(const Options& options, std::string* error = nullptr);
  // Kills the program's process group if it still runs.
  ~PtySession() override;

  pid_t Pid() const { return pid_; }
  // Waits for the program to end, reading its output meanwhile; nullopt on timeout.
  std::optional<ExitStatus> WaitForExit(milliseconds timeout = milliseconds(10000));
  // The exit status once the program has ended.
  std::optional<ExitStatus> Status() const { return status_; }
  void SendSignal(int signal);
  // Closes the pty's master, as a terminal window is closed: the program's
  // terminal hangs up. The program is still waited for and reaped.
  void CloseTerminal() { CloseMaster(); }
  // SIGKILL to the program's process group, then reaps it.
  void Kill();

 protected:
  void Feed(std::string_view bytes) override;

 private:
  PtySession() = default;
  bool Reap(bool block);

  pid_t pid_ = -1;
  bool answer_queries_ = true;
  std::optional<ExitStatus> status_;
};

// The caller's end of a line: a pty whose slave the door opens through
// KERBLO_COM<N> while the test holds the master. Both ends are raw, so bytes go
// through unchanged; the screen treats them as a PC terminal would (CP437, with
// the flow-control bytes XON and XOFF kept out of it).
class CallerLine : public PtyEndpoint {
 public:
  CallerLine();
  ~CallerLine() override;

  bool Ok() const { return fd_ >= 0; }
  const std::string& SlavePath() const { return slave_path_; }
  // The slave the harness holds open (close-on-exec): handed to a program through
  // PtySession::Options::inherit, it is the door's line as an inherited descriptor.
  int SlaveFd() const { return slave_fd_; }
  // The environment entry that names this line as port n: {"KERBLO_COMn", path}.
  std::pair<std::string, std::string> EnvFor(int port) const;

  // Closes the master: the door sees the caller hang up.
  void HangUp();
  // The harness keeps the slave open so that bytes typed before the door opens it
  // wait for it; this lets go of it (the master then sees the door's own close).
  void ReleaseSlave();

 protected:
  void Feed(std::string_view bytes) override;

 private:
  std::string slave_path_;
  int slave_fd_ = -1;
};

}  // namespace kerblo::testing
