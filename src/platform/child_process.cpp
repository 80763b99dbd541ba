// fork(2), waitpid(2) and kill(2) for the server's children; the door started
// by the same start as every other program (platform/run_program).
#include "platform/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/server_signals.h"

extern char** environ;

namespace kerblo {
namespace {

// The environment a door gets: this process's, with the launch's changes.
std::vector<std::string> DoorEnvironment(const DoorLaunch& launch) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool drop = false;
    for (const auto& unset : launch.unset_env) drop = drop || name == unset;
    for (const auto& [set_name, value] : launch.set_env) drop = drop || name == set_name;
    if (!drop) entries.push_back(text);
  }
  for (const auto& [name, value] : launch.set_env) {
    std::string entry = name;
    entry += "=";
    entry += value;
    entries.push_back(std::move(entry));
  }
  return entries;
}

ProgramStart DoorStart(const DoorLaunch& launch) {
  ProgramStart start;
  start.path = launch.program;
  start.arguments = launch.arguments;
  start.environment = DoorEnvironment(launch);
  start.directory = launch.directory;
  start.sole_fd = launch.line_fd;
  return start;
}

// The one reading of a wait status: the exit code of a child that exited, or
// the signal that ended it.
ChildEnd EndFromStatus(pid_t pid, int status) {
  ChildEnd end;
  end.pid = pid;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// The child which (-1: any) if it has ended.
std::optional<ChildEnd> ReapWithoutWaiting(pid_t which) {
  int status = 0;
  pid_t got = 0;
  do {
    got = waitpid(which, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  return EndFromStatus(got, status);
}

}  // namespace

pid_t ForkProcess() {
  const pid_t pid = fork();
  if (pid == 0) {
    (void)setpgid(0, 0);
    ResetSignalsInChild();
  }
  return pid;
}

pid_t SpawnDoor(const DoorLaunch& launch) {
  // A door without its line would play to nobody.
  if (launch.line_fd < 0) return -1;
  pid_t pid = -1;
  if (StartProgram(DoorStart(launch), pid) != 0) return -1;
  return pid;
}

void ExecDoor(const DoorLaunch& launch) {
  if (launch.line_fd < 0) return;
  ExecProgram(DoorStart(launch));
}

std::optional<ChildEnd> ReapChild() { return ReapWithoutWaiting(-1); }

std::optional<ChildEnd> ReapChild(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  return ReapWithoutWaiting(pid);
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  pid_t got = 0;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return ChildEnd{};
  return EndFromStatus(pid, status);
}

void SendSignal(pid_t pid, int signal_number) {
  if (pid > 0) (void)kill(pid, signal_number);
}

void SignalGroup(pid_t pid, int signal_number) {
  if (pid > 0) (void)kill(-pid, signal_number);
}

}  // namespace kerblo
