// Running kerblo-sysop for the program tests: a child with three pipes.
#include "support/sysop_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace kerblo::testing {

// Starts a child program with its standard streams on three pipes, writes the input, then collects
// both outputs under one deadline and reaps the child. RunSysopTool and StraceMissing only build
// an argument list for RunInDirectory, which does the work and answers with a SysopRun. The
// default exit code of -1 stands unless the child exits normally in time.
std::ostream& operator<<(std::ostream& stream, const SysopRun& run) {
  return stream << "exit " << run.exit_code << " signal " << run.signal << "\n--- out\n"
                << run.out << "--- err\n"
                << run.err;
}

SysopRun RunSysopTool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::string& input, int timeout_seconds) {
  std::vector<std::string> argv = {SYSOP_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunInDirectory(dir, argv, input, timeout_seconds);
}

SysopRun RunInDirectory(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const std::string& input, int timeout_seconds) {
  SysopRun run;
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec matters most for in_pipe[1]: a copy left open in the child would keep its own
  // standard input from ever ending. The dup2 copies on 0, 1 and 2 do not carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return run;
  }
  std::vector<std::string> argv_text = args;
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string directory = dir.string();

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The directory changes before the exec, so a relative path in argv[0] is resolved from dir. A
    // failure here shows as exit code 126, a failed exec as 127.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // The parent must drop its write ends, or the reads below would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }
  // The input is small: it fits the pipe, and the end of it is the pipe's close.
  std::size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t n = write(in_pipe[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  close(in_pipe[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  bool timed_out = false;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents; the read then returns 0 and the pipe is retired. poll skips
      // an entry whose fd is -1.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  // The kill comes before waitpid, which would otherwise block on the running child.
  if (timed_out) kill(pid, SIGKILL);
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (!timed_out && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

std::string StraceMissing() {
  const SysopRun run = RunInDirectory(std::filesystem::temp_directory_path(),
                                      {"strace", "-f", "-o", "/dev/null", "true"});
  if (run.exit_code == 0) return "";
  return "strace cannot trace a program here (not installed, or no ptrace): " + run.err;
}

}  // namespace kerblo::testing
