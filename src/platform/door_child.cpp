// The door's process and the relays' one account of its end.
#include "platform/door_child.h"

#include <sys/wait.h>

#include <cerrno>

namespace kerblo {

std::optional<ChildEnd> DoorProcess::TryReap() {
  int status = 0;
  pid_t got = 0;
  do {
    got = waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return std::nullopt;
  ChildEnd end;
  end.pid = pid_;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

ChildEnd DoorProcess::Wait() { return WaitChild(pid_); }

void DoorProcess::Terminate() { SendSignal(pid_, kTerminateSignal); }

bool DoorWatch::Check(std::int64_t now_ms) {
  if (exit_code_) return true;
  const std::optional<ChildEnd> end = child_.TryReap();
  if (!end) return false;
  exit_code_ = DoorExitCode(end->exit_code, end->signal);
  last_words_until_ = now_ms + kDoorLastWordsMs;
  return true;
}

int DoorWatch::Finish(bool terminate_first) {
  if (!exit_code_) {
    if (terminate_first) child_.Terminate();
    const ChildEnd end = child_.Wait();
    exit_code_ = DoorExitCode(end.exit_code, end.signal);
  }
  return *exit_code_;
}

}  // namespace kerblo
