// The pty plumbing of the program tests: starting a program on a pty, reading it
// with deadlines, and the caller's line.
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

// Runs programs on ptys and reads what they write until a condition holds or a deadline passes.
// Each endpoint enters itself in a shared list; WaitUntil calls PumpPtys, which polls the whole
// list and has ready endpoints drain into their output and, through Feed, their screen. PtySession
// adds the child process: Start forks it, Reap collects its status once, and Kill ends its group.
// CallerLine has no process, only a raw pty with both ends held by the test. The list has no lock,
// so all of this belongs on one thread.
extern char** environ;

namespace kerblo::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<PtyEndpoint*>& LiveEndpoints() {
  static std::vector<PtyEndpoint*> endpoints;
  return endpoints;
}

// Capped at 10 ms so that WaitUntil tests its condition again even when no bytes arrive; a child's
// exit, for one, is only noticed by asking. With 250 ms left this gives 10, with 4 left 4, past
// the deadline 0.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 10));
}

// Close-on-exec keeps the descriptor out of programs started later; a copy held there would keep
// the pty open after the test closed its own.
bool SetFlags(int fd, bool nonblocking) {
  const int fd_flags = fcntl(fd, F_GETFD);
  if (fd_flags < 0 || fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) < 0) return false;
  if (!nonblocking) return true;
  const int fl = fcntl(fd, F_GETFL);
  return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) >= 0;
}

// Opens a new pty master (close-on-exec, non-blocking) and gives its slave's path.
int OpenMaster(std::string& slave_path, std::string* error) {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) {
    if (error) *error = std::string("posix_openpt: ") + std::strerror(errno);
    return -1;
  }
  char name[128];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0 ||
      !SetFlags(fd, true)) {
    if (error) *error = std::string("pty set-up: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  slave_path = name;
  return fd;
}

// What the child reports through its close-on-exec pipe when it cannot run.
struct StartFailure {
  int stage;  // 1 chdir, 2 exec, 3 terminal
  int error;
};

std::vector<std::string> BuildEnvironment(const PtySession::Options& options) {
  // Later steps win: the inherited environment, then the two fixed values, then options.env, and
  // last the removals, so a name both set and removed is absent.
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  values["TERM"] = "xterm";
  values["LC_ALL"] = "C.UTF-8";
  for (const auto& [name, value] : options.env) values[name] = value;
  for (const auto& name : options.env_remove) values.erase(name);
  std::vector<std::string> env;
  for (const auto& [name, value] : values) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.Exited()) return out << "exit code " << status.code;
  return out << "signal " << status.signal;
}

// --- PtyEndpoint -------------------------------------------------------------

PtyEndpoint::PtyEndpoint() { LiveEndpoints().push_back(this); }

// Leaves the list first, so PumpPtys cannot reach an endpoint that is gone.
PtyEndpoint::~PtyEndpoint() {
  auto& live = LiveEndpoints();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  CloseMaster();
}

void PtyEndpoint::CloseMaster() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Reads until the pty is empty, which ends only because OpenMaster made the master non-blocking.
// Bytes go to output_ before Feed, so the raw record is complete whatever the screen does with
// them.
void PtyEndpoint::Drain() {
  if (fd_ < 0 || eof_) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      const std::string_view bytes(buffer, static_cast<std::size_t>(n));
      output_.append(bytes);
      Feed(bytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    eof_ = true;  // 0 or EIO: nobody holds the slave any more
    return;
  }
}

// The endpoints are collected before any is drained because draining can come back here: Feed may
// Type a reply, and Type pumps while the program's input is full. An endpoint emptied by such an
// inner call just finds nothing to read.
void PumpPtys(int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<PtyEndpoint*> owners;
  for (PtyEndpoint* endpoint : LiveEndpoints()) {
    if (endpoint->fd_ < 0 || endpoint->eof_) continue;
    fds.push_back(pollfd{endpoint->fd_, POLLIN, 0});
    owners.push_back(endpoint);
  }
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Any event counts, not just POLLIN: a hang-up arrives as POLLHUP, and Drain must run to set
    // eof_. Otherwise each later poll would return at once for that descriptor.
    if (fds[i].revents != 0) owners[i]->Drain();
  }
}

// Pumps before the first test, so bytes already waiting count even with a timeout of 0.
bool PtyEndpoint::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    PumpPtys(0);
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    PumpPtys(RemainingMs(deadline));
  }
}

void PtyEndpoint::ReadFor(milliseconds duration) {
  WaitUntil([] { return false; }, duration);
}

::testing::AssertionResult PtyEndpoint::WaitForText(std::string_view text, milliseconds timeout) {
  if (WaitUntil([&] { return screen_.Seen(text); }, timeout)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << text << "\" did not appear within "
                                       << timeout.count() << " ms; the screen holds:\n"
                                       << screen_.Text();
}

::testing::AssertionResult PtyEndpoint::WaitForOutput(std::string_view bytes, milliseconds timeout,
                                                      std::size_t start_offset) {
  const auto seen = [&] {
    return output_.size() >= start_offset && output_.find(bytes, start_offset) != std::string::npos;
  };
  if (WaitUntil(seen, timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bytes did not arrive within " << timeout.count()
                                       << " ms; " << output_.size() << " bytes so far";
}

bool PtyEndpoint::Type(std::string_view bytes) {
  const auto deadline = Clock::now() + milliseconds(5000);
  while (!bytes.empty()) {
    if (fd_ < 0) return false;
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part: if 4 of 10 bytes go, the remaining 6 are tried next.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
      PumpPtys(10);  // let the program read while its input is full
      continue;
    }
    return false;
  }
  return true;
}

// --- PtySession --------------------------------------------------------------

std::unique_ptr<PtySession> PtySession::Start(const Options& options, std::string* error) {
  // From here each early return destroys the session, which closes the master; pid_ is still -1,
  // so Kill does nothing.
  std::unique_ptr<PtySession> session(new PtySession());
  session->answer_queries_ = options.answer_queries;
  std::string slave_path;
  session->fd_ = OpenMaster(slave_path, error);
  if (session->fd_ < 0) return nullptr;

  const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    if (error) *error = "open " + slave_path + ": " + std::strerror(errno);
    return nullptr;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // Set before the fork, so the program finds the right size the first time it asks.
  if (ioctl(slave, TIOCSWINSZ, &size) != 0) {
    if (error) *error = std::string("TIOCSWINSZ: ") + std::strerror(errno);
    close(slave);
    return nullptr;
  }

  // Everything the child needs is built before fork, so the child only makes
  // system calls.
  std::vector<std::string> argv_text{options.program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_text = BuildEnvironment(options);
  std::vector<char*> argv, envp;
  // These pointers lead into argv_text and env_text, which must not change or go away before the
  // exec.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* directory =
      options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  int report[2];
  // Close-on-exec makes the pipe tell success from failure: a successful exec closes the write end
  // and the parent reads 0 bytes, while a failure sends a whole StartFailure.
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe2: ") + std::strerror(errno);
    close(slave);
    return nullptr;
  }

  const pid_t pid = fork();
  if (pid < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    close(slave);
    close(report[0]);
    close(report[1]);
    return nullptr;
  }
  if (pid == 0) {
    int report_fd = report[1];
    const auto fail = [&](int stage) {
      const StartFailure failure{stage, errno};
      [[maybe_unused]] const ssize_t ignored = write(report_fd, &failure, sizeof failure);
      _exit(127);
    };
    // Ignored signals and the blocked mask survive exec, so without this reset the program would
    // inherit the test runner's.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
      sigaction(sig, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only a session leader without a terminal can take one, so setsid comes first. It also makes
    // the child's pid its group id, which Kill relies on.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) fail(3);
    if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) fail(3);
    // Comes after the pty is on 0 to 2, so it replaces just the stream that was asked for.
    if (options.stdout_fd >= 0 && dup2(options.stdout_fd, 1) < 0) fail(3);
    if (options.stderr_fd >= 0 && dup2(options.stderr_fd, 2) < 0) fail(3);
    if (slave > 2) close(slave);
    for (const auto& [number, fd] : options.inherit) {
      // The failure report moves out of the way of a number the program is given.
      if (number == report_fd && (report_fd = fcntl(report_fd, F_DUPFD_CLOEXEC, number + 1)) < 0) {
        _exit(127);
      }
      // dup2 leaves the copy open across exec; a descriptor already at its number
      // only loses its close-on-exec flag.
      if (number == fd ? fcntl(fd, F_SETFD, 0) != 0 : dup2(fd, number) < 0) fail(3);
    }
    // Done before the exec, so a relative program path is looked up from the new directory; execve
    // does not search PATH.
    if (directory != nullptr && chdir(directory) != 0) fail(1);
    execve(argv[0], argv.data(), envp.data());
    fail(2);
  }

  // The master reports the end only when no slave descriptor is left open, so the parent's must
  // go.
  close(slave);
  // With this end still open in the parent, the read below would never see the end of the pipe.
  close(report[1]);
  session->pid_ = pid;
  StartFailure failure{};
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (error) {
      const char* what = failure.stage == 1 ? "chdir " : failure.stage == 2 ? "exec " : "pty ";
      *error = what + (failure.stage == 1 ? options.working_directory : options.program) + ": " +
               std::strerror(failure.error);
    }
    // The child exits right after its report, so blocking here is brief; it leaves no zombie and
    // sets status_, so the destructor sends no signal.
    session->Reap(true);
    return nullptr;
  }
  return session;
}

PtySession::~PtySession() { Kill(); }

void PtySession::Feed(std::string_view bytes) {
  screen_.FeedUtf8(bytes);
  if (!answer_queries_) return;
  const std::string replies = screen_.TakeReplies();
  if (!replies.empty()) Type(replies);
}

// True once the status is known. It is kept because waitpid gives a child's status only once;
// false means still running or not to be had.
bool PtySession::Reap(bool block) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int raw = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return false;
  if (WIFEXITED(raw)) {
    status_ = ExitStatus{WEXITSTATUS(raw), 0};
  } else if (WIFSIGNALED(raw)) {
    // A program ended by SIGKILL gives {-1, 9}, one that exited with 3 gives {3, 0}.
    status_ = ExitStatus{-1, WTERMSIG(raw)};
  } else {
    return false;
  }
  return true;
}

std::optional<ExitStatus> PtySession::WaitForExit(milliseconds timeout) {
  if (!WaitUntil([&] { return Reap(false); }, timeout)) return std::nullopt;
  // The program's last writes may still be on their way through the pty.
  WaitUntil([&] { return Closed(); }, milliseconds(1000));
  return status_;
}

void PtySession::SendSignal(int signal) {
  // Goes to the program alone, not its group, and not after reaping, when the pid may belong to
  // another process.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

void PtySession::Kill() {
  // The group is only signalled while its leader is unreaped, so its id cannot
  // have been reused by then.
  if (pid_ <= 0 || status_) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  Reap(true);
}

// --- CallerLine --------------------------------------------------------------

CallerLine::CallerLine() {
  std::string error;
  fd_ = OpenMaster(slave_path_, &error);
  if (fd_ < 0) return;
  slave_fd_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &raw) != 0) {
    HangUp();
    return;
  }
  // Raw mode turns off echo, line editing and newline translation, which would otherwise alter the
  // bytes.
  cfmakeraw(&raw);
  if (tcsetattr(slave_fd_, TCSANOW, &raw) != 0) {
    HangUp();
    return;
  }
  termios master{};
  if (tcgetattr(fd_, &master) == 0) {
    cfmakeraw(&master);
    tcsetattr(fd_, TCSANOW, &master);
  }
}

CallerLine::~CallerLine() { HangUp(); }

std::pair<std::string, std::string> CallerLine::EnvFor(int port) const {
  return {"KERBLO_COM" + std::to_string(port), slave_path_};
}

// May be called more than once, as the destructor does after a test's own call: both closes skip a
// descriptor already at -1.
void CallerLine::HangUp() {
  ReleaseSlave();
  CloseMaster();
}

void CallerLine::ReleaseSlave() {
  if (slave_fd_ >= 0) close(slave_fd_);
  slave_fd_ = -1;
}

void CallerLine::Feed(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    // Only the screen's copy loses these bytes; Output() still has them, so a test can look for
    // flow control there.
    if (c != '\x11' && c != '\x13') shown += c;
  }
  screen_.FeedCp437(shown);
}

}  // namespace kerblo::testing
