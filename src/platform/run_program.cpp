// RunProgram and StartProgram on posix_spawn and waitpid; ExecProgram by hand
// with the same descriptors, directory and environment.
#include "platform/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.h"
#include "platform/dos_error.h"

extern char** environ;

namespace kerblo {
namespace {

constexpr std::uint16_t kEndedBySignal = 0x100;
// The signals a started program gets the default action of, whatever this
// process does with them.
constexpr int kDefaultedSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD};

// Ignores SIGINT and SIGQUIT for as long as it lives.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// The argument and environment vectors of a start, pointing into its strings
// (and into this process's environment when the start names none).
class ProgramVectors {
 public:
  explicit ProgramVectors(const ProgramStart& start) {
    argv_.push_back(const_cast<char*>(start.path.c_str()));
    for (const std::string& argument : start.arguments) {
      argv_.push_back(const_cast<char*>(argument.c_str()));
    }
    argv_.push_back(nullptr);
    if (start.environment) {
      for (const std::string& entry : *start.environment) {
        envp_.push_back(const_cast<char*>(entry.c_str()));
      }
      envp_.push_back(nullptr);
    }
  }
  char** Arguments() { return argv_.data(); }
  char** Environment() { return envp_.empty() ? environ : envp_.data(); }

 private:
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// A descriptor of this process the child may take as kSoleDescriptor: above
// it, so that the actions putting /dev/null on 0 to 2 and moving it cannot
// close it first. Closed when the start is done.
class SoleSource {
 public:
  explicit SoleSource(int fd) : fd_(fd) {
    if (fd >= 0 && fd <= kSoleDescriptor) {
      fd_ = fcntl(fd, F_DUPFD_CLOEXEC, kSoleDescriptor + 1);
      owned_ = fd_ >= 0;
    }
  }
  ~SoleSource() {
    if (owned_) close(fd_);
  }
  SoleSource(const SoleSource&) = delete;
  SoleSource& operator=(const SoleSource&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool owned_ = false;
};

// The descriptors and directory of start as the child's first steps.
int AddFileActions(const ProgramStart& start, int sole_source,
                   posix_spawn_file_actions_t& actions) {
  int error = 0;
  if (start.sole_fd >= 0) {
    error = posix_spawn_file_actions_adddup2(&actions, sole_source, kSoleDescriptor);
    if (error == 0) {
      error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    }
    for (int fd = 1; error == 0 && fd <= 2; ++fd) {
      error = posix_spawn_file_actions_adddup2(&actions, 0, fd);
    }
    if (error == 0) {
      error = posix_spawn_file_actions_addclosefrom_np(&actions, kSoleDescriptor + 1);
    }
  }
  if (error == 0 && !start.directory.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&actions, start.directory.c_str());
  }
  return error;
}

}  // namespace

std::uint16_t SpawnDosError(int error_number) {
  switch (error_number) {
    case 0:
      return 0;
    case ENOENT:
      return kDosFileNotFound;
    case EACCES:
      return kDosAccessDenied;
    case ENOMEM:
    case E2BIG:
      return kDosNoMemory;
    case ENOEXEC:
      return kDosBadFormat;
    default:
      // Starting a program opens its file: the rest maps as a failed open does.
      return DosErrorFromErrno(error_number, FileCall::kOpen);
  }
}

int StartProgram(const ProgramStart& start, pid_t& pid) {
  const SoleSource sole(start.sole_fd);
  if (start.sole_fd >= 0 && sole.Fd() < 0) return errno;
  ProgramVectors vectors(start);

  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : kDefaultedSignals) sigaddset(&defaults, signal_number);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error == 0) {
    error = AddFileActions(start, sole.Fd(), actions);
    if (error == 0) {
      error = posix_spawn(&pid, start.path.c_str(), &actions, &attributes, vectors.Arguments(),
                          vectors.Environment());
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  posix_spawnattr_destroy(&attributes);
  return error;
}

void ExecProgram(const ProgramStart& start) {
  ProgramVectors vectors(start);
  if (start.sole_fd >= 0) {
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return;
    // The descriptor first goes above the standard three, so that putting
    // /dev/null on them cannot close it.
    int sole = start.sole_fd;
    if (sole < kSoleDescriptor) {
      sole = fcntl(sole, F_DUPFD_CLOEXEC, kSoleDescriptor + 1);
      if (sole < 0) return;
    }
    for (int fd = 0; fd <= 2; ++fd) {
      if (dup2(null_fd, fd) < 0) return;
    }
    if (!MoveDescriptor(sole, kSoleDescriptor)) return;
    // Closed by the exec itself, so that one that fails leaves this process
    // its descriptors (its status line among them) to say so.
    if (!CloseDescriptorsOnExecFrom(kSoleDescriptor + 1)) {
      CloseDescriptorsFrom(kSoleDescriptor + 1);
    }
  }
  if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) return;
  for (const int signal_number : kDefaultedSignals) signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(start.path.c_str(), vectors.Arguments(), vectors.Environment());
}

ProgramOutcome RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  ProgramStart start;
  start.path = path;
  start.arguments = arguments;
  ProgramOutcome outcome;
  IgnoreInterrupts ignore_interrupts;
  pid_t child = 0;
  if (const int error = StartProgram(start, child); error != 0) {
    outcome.dos_error = SpawnDosError(error);
    return outcome;
  }

  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    // The child was reaped elsewhere; nothing is known of how it ended.
    return outcome;
  }
  if (WIFEXITED(status)) {
    outcome.exit_code = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  } else if (WIFSIGNALED(status)) {
    outcome.exit_code = static_cast<std::uint16_t>(kEndedBySignal | (WTERMSIG(status) & 0xFF));
  }
  return outcome;
}

}  // namespace kerblo
