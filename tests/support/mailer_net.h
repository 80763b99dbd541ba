// Network namespaces for the league's tests on the real binkd: a hub and two
// boards, each its own namespace joined to the hub's by a veth pair, made by
// the test and removed with every process started in them when it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kerblo::testing {

// Runs a program (found on PATH) to its end, at most timeout_seconds; its
// exit code, or -1 when it did not run or end. Its output goes to log_path
// when one is given, else nowhere.
int RunCommand(const std::vector<std::string>& args, int timeout_seconds = 30,
               const std::string& log_path = "");

class MailerNet {
 public:
  MailerNet() = default;
  ~MailerNet();
  MailerNet(const MailerNet&) = delete;
  MailerNet& operator=(const MailerNet&) = delete;

  // Makes the namespaces; false with the reason when they cannot be made
  // (not root, no ip, no network namespaces in this kernel).
  bool Make(std::string& reason);

  // The namespace of the hub (0) or board 1 or 2, and the addresses: the hub
  // is 10.211.n.1 towards board n, the board 10.211.n.2.
  std::string Namespace(int system) const { return names_.at(static_cast<std::size_t>(system)); }
  static std::string HubAddressFor(int board) { return "10.211." + std::to_string(board) + ".1"; }
  static std::string BoardAddress(int board) { return "10.211." + std::to_string(board) + ".2"; }

  // Starts a program inside a namespace in a process group of its own; it is
  // ended with the net. Its output goes to log_path.
  pid_t Start(int system, const std::vector<std::string>& args, const std::string& log_path);
  // Runs a program inside a namespace to its end (as RunCommand).
  int Run(int system, const std::vector<std::string>& args, int timeout_seconds,
          const std::string& log_path);
  // Ends a program Start started (SIGTERM to its group, then SIGKILL).
  void Stop(pid_t pid);

 private:
  std::vector<std::string> names_;
  std::vector<pid_t> started_;
};

}  // namespace kerblo::testing
