// RunProgram on posix_spawn and waitpid.
#include "platform/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/dos_error.h"

extern char** environ;

namespace kerblo {
namespace {

constexpr std::uint16_t kEndedBySignal = 0x100;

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

ProgramOutcome RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The program starts with the default signal actions and nothing blocked,
  // whatever this process has set up for itself.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return {kDosNoMemory, 0};
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    sigaddset(&defaults, signal_number);
  }
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  ProgramOutcome outcome;
  IgnoreInterrupts ignore_interrupts;
  pid_t child = 0;
  const int spawn_error =
      posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawn_error != 0) {
    outcome.dos_error = SpawnDosError(spawn_error);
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
