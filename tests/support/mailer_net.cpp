// The namespaces through ip(8), the programs in them through fork and exec.
#include "support/mailer_net.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kerblo::testing {
namespace {

// Forks args into a child (its output to log_path or /dev/null), in a process
// group of its own when own_group.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log_path, bool own_group) {
  // execvp takes pointers to writable characters, so they point into this copy. It is built before
  // the fork because a child of a threaded process should not allocate memory before its exec.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log = log_path.empty() ? "/dev/null" : log_path;
  const pid_t pid = fork();
  if (pid == 0) {
    if (own_group) setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The copies dup2 makes do not inherit close-on-exec, so 0, 1 and 2 stay open in the program
    // while the descriptors opened above close.
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    execvp(argv[0], argv.data());
    // _exit leaves the test's exit handlers and its copied output buffers alone, which exit would
    // run and flush a second time.
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever runs first: before the program
  // starts, and before the parent signals -pid.
  if (pid > 0 && own_group) setpgid(pid, pid);
  return pid;
}

// Waits for pid at most timeout; its exit code, or -1 (it is then killed).
int Await(pid_t pid, std::chrono::milliseconds timeout) {
  // waitpid has no time limit, so it is polled every 20 ms against a steady clock. A program ended
  // by a signal gives -1, just as a timeout does.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends soon, and it leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> InNamespace(const std::string& name,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ip", "netns", "exec", name};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, int timeout_seconds,
               const std::string& log_path) {
  const pid_t pid = Spawn(args, log_path, false);
  if (pid < 0) return -1;
  return Await(pid, std::chrono::seconds(timeout_seconds));
}

bool MailerNet::Make(std::string& reason) {
  if (geteuid() != 0) {
    reason = "network namespaces need root";
    return false;
  }
  // The process id keeps test programs running side by side apart. With id 1234 the namespaces are
  // klg1234h, klg1234a and klg1234b, and board 1's link runs from klg1234h1 to klg1234e1.
  // Interface names may have at most 15 characters, so the stem must stay short.
  const std::string stem = "klg" + std::to_string(getpid());
  for (const char* role : {"h", "a", "b"}) {
    const std::string name = stem + role;
    if (RunCommand({"ip", "netns", "add", name}) != 0) {
      reason = "ip netns add " + name + " failed: no network namespaces here";
      return false;
    }
    // Each name is kept as soon as its namespace exists, so the destructor removes those already
    // made when a later step fails.
    names_.push_back(name);
  }
  for (int board = 1; board <= 2; ++board) {
    const std::string hub_end = stem + "h" + std::to_string(board);
    const std::string board_end = stem + "e" + std::to_string(board);
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "add", hub_end, "netns", names_[0], "type", "veth", "peer", "name",
         board_end, "netns", names_[static_cast<std::size_t>(board)]},
        {"ip", "-n", names_[0], "addr", "add", HubAddressFor(board) + "/24", "dev", hub_end},
        {"ip", "-n", names_[static_cast<std::size_t>(board)], "addr", "add",
         BoardAddress(board) + "/24", "dev", board_end},
        {"ip", "-n", names_[0], "link", "set", hub_end, "up"},
        {"ip", "-n", names_[static_cast<std::size_t>(board)], "link", "set", board_end, "up"},
        {"ip", "-n", names_[static_cast<std::size_t>(board)], "link", "set", "lo", "up"},
    };
    for (const auto& step : steps) {
      if (RunCommand(step) != 0) {
        reason = "could not link the namespaces (" + step[3] + ")";
        return false;
      }
    }
  }
  RunCommand({"ip", "-n", names_[0], "link", "set", "lo", "up"});
  return true;
}

pid_t MailerNet::Start(int system, const std::vector<std::string>& args,
                       const std::string& log_path) {
  const pid_t pid = Spawn(InNamespace(Namespace(system), args), log_path, true);
  if (pid > 0) started_.push_back(pid);
  return pid;
}

int MailerNet::Run(int system, const std::vector<std::string>& args, int timeout_seconds,
                   const std::string& log_path) {
  return RunCommand(InNamespace(Namespace(system), args), timeout_seconds, log_path);
}

void MailerNet::Stop(pid_t pid) {
  // A pid already stopped has been reaped and its number may belong to another process by now, so
  // only pids still listed are signalled.
  if (std::find(started_.begin(), started_.end(), pid) == started_.end()) return;
  kill(-pid, SIGTERM);
  if (Await(pid, std::chrono::seconds(5)) < 0) kill(-pid, SIGKILL);
  // The group's other members (sessions, tosses) go with it.
  kill(-pid, SIGKILL);
  std::erase(started_, pid);
}

// Stop takes each pid off the list, which ends the loop. The programs go first because deleting a
// namespace's name does not end it while a process still runs inside.
MailerNet::~MailerNet() {
  while (!started_.empty()) Stop(started_.back());
  for (const std::string& name : names_) RunCommand({"ip", "netns", "del", name});
}

}  // namespace kerblo::testing
