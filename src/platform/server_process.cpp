// Processes, signals and the small file and clock calls of the game server.
#include "platform/server_process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

// Starts, signals and reaps the server's processes, with the descriptor, file and clock helpers
// they need. OpenServerSignals turns signals into a descriptor that PollAll can wait on,
// TakeServerSignals turns what arrived into flags, and ReapChild then collects ended children one
// at a time. Blocked and ignored signals outlive fork and exec, so ForkProcess and SpawnDoor undo
// that state in the child. SpawnDoor and ExecDoor both go through PrepareAndExec, which comes back
// only when a step failed.
extern char** environ;

namespace kerblo {
namespace {

constexpr int kServerSignalList[] = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};

sigset_t ServerSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kServerSignalList) sigaddset(&set, s);
  return set;
}

// The environment a door gets: this process's, with the launch's changes.
std::vector<std::string> DoorEnvironment(const DoorLaunch& launch) {
  std::vector<std::string> entries;
  // Inherited entries whose name is unset or set by the launch are left out first, and the set
  // ones are appended afterwards. With TERM=xterm inherited and TERM set to ansi, only TERM=ansi
  // remains. A name in both lists is still set.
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

// The order matters: the line is moved out of the way, /dev/null fills 0 to 2, the line takes 3,
// and only then is everything from 4 up closed. A line on 1, for example, is first copied to 4 or
// higher, then to 3, and the copy is closed. Any failure returns with the descriptors partly
// rearranged, so the caller can do little but exit.
void PrepareAndExec(const DoorLaunch& launch, int line_fd) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  // The line first goes above the standard three, so that putting /dev/null on
  // them cannot close it.
  int line = line_fd;
  if (line < kDoorLineDescriptor) {
    line = fcntl(line_fd, F_DUPFD_CLOEXEC, kDoorLineDescriptor + 1);
    if (line < 0) return;
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(null_fd, fd) < 0) return;
  }
  // The copy dup2 makes is not close-on-exec, so it survives the execve below even when the line
  // itself carried that flag.
  if (line != kDoorLineDescriptor && dup2(line, kDoorLineDescriptor) < 0) return;
  CloseDescriptorsFrom(kDoorLineDescriptor + 1);
  // Comes before execve, so a relative program path is looked up from the launch's directory.
  if (chdir(launch.directory.c_str()) != 0) return;
  std::vector<std::string> environment = DoorEnvironment(launch);
  std::vector<char*> env_pointers;
  env_pointers.reserve(environment.size() + 1);
  // The pointers lead into the strings of environment, which must not grow or be changed from here
  // until execve. The same holds for args below.
  for (auto& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> args{launch.program};
  args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> arg_pointers;
  arg_pointers.reserve(args.size() + 1);
  for (auto& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  execve(launch.program.c_str(), arg_pointers.data(), env_pointers.data());
}

}  // namespace

int OpenServerSignals() {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t set = ServerSignalSet();
  // Blocking comes before signalfd: a signal that is not blocked would take its usual action, such
  // as ending the server, instead of waiting to be read.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

ServerSignals TakeServerSignals(int fd) {
  ServerSignals taken;
  signalfd_siginfo info{};
  // Reads until the descriptor is empty, which is why it has to be non-blocking. Equal signals
  // that are pending merge into one, so a single SIGCHLD can stand for several ended children.
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int s = static_cast<int>(info.ssi_signo);
    taken.stop = taken.stop || s == SIGTERM || s == SIGINT;
    taken.reload = taken.reload || s == SIGHUP;
    taken.child = taken.child || s == SIGCHLD;
  }
  return taken;
}

void ResetSignalsInChild() {
  // The actions are restored before the mask is cleared, so a signal let through by the last call
  // already meets its default action.
  for (const int s : kServerSignalList) signal(s, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool PollAll(std::vector<PollEntry>& entries, int timeout_ms) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].fd;
    fds[i].events = static_cast<short>((entries[i].want_read ? POLLIN : 0) |
                                       (entries[i].want_write ? POLLOUT : 0));
  }
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // After a timeout or an error the flags of all entries are cleared, so nothing from an earlier
    // poll is left standing. poll reports hang-ups and errors unasked, so an entry that wants
    // neither reading nor writing can still come back hung_up.
    const int got = ready > 0 ? fds[i].revents : 0;
    entries[i].readable = (got & POLLIN) != 0;
    entries[i].writable = (got & POLLOUT) != 0;
    entries[i].hung_up = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return ready >= 0 || errno == EINTR;
}

pid_t ForkProcess() {
  const pid_t pid = fork();
  if (pid == 0) {
    (void)setpgid(0, 0);
    ResetSignalsInChild();
  }
  return pid;
}

void ExecDoor(const DoorLaunch& launch) { PrepareAndExec(launch, launch.line_fd); }

// The door stays in the caller's process group, so SignalGroup on that group's leader reaches it
// too. A pid only says that the fork worked: a door that could not be run shows up later as an
// exit code of 127.
pid_t SpawnDoor(const DoorLaunch& launch) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  ResetSignalsInChild();
  PrepareAndExec(launch, launch.line_fd);
  // _exit rather than exit, so that the child neither runs the parent's exit handlers nor writes
  // out its copy of the parent's buffered output.
  _exit(127);
}

std::optional<ChildEnd> ReapChild() {
  int status = 0;
  pid_t pid = 0;
  do {
    pid = waitpid(-1, &status, WNOHANG);
  } while (pid < 0 && errno == EINTR);
  // 0 means that children exist but none has ended, and -1 that there is none to wait for; both
  // give nullopt. One call takes one child, so a caller repeats it until nullopt.
  if (pid <= 0) return std::nullopt;
  ChildEnd end;
  end.pid = pid;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  ChildEnd end;
  pid_t got = 0;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // When the wait fails, for example because the child was already reaped, the result keeps its
  // pid of -1.
  if (got != pid) return end;
  end.pid = pid;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

void SendSignal(pid_t pid, int signal_number) {
  // kill gives 0 and -1 a wider meaning, the caller's own group and every process it may signal,
  // so the -1 of a failed fork must not get through.
  if (pid > 0) (void)kill(pid, signal_number);
}

void SignalGroup(pid_t pid, int signal_number) {
  if (pid > 0) (void)kill(-pid, signal_number);
}

std::optional<std::pair<int, int>> MakeStatusPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  // Only the read end changes, so that ReadAvailable can find the pipe empty and return; writes to
  // the other end still block when it is full.
  if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  return std::pair{fds[0], fds[1]};
}

std::optional<std::pair<int, int>> MakeSocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  return std::pair{fds[0], fds[1]};
}

void ShutDownSending(int fd) { (void)shutdown(fd, SHUT_WR); }

// Gives at most 512 bytes a call. An empty result with closed false means nothing has come yet; a
// read error other than that counts as closed.
std::string ReadAvailable(int fd, bool& closed) {
  closed = false;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) return std::string(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno == EINTR) continue;
    closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return {};
  }
}

void CloseDescriptorsFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  // The way for a kernel without close_range: each number below the limit is tried, and closing
  // one that is not open does no harm.
  const long most = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < most; ++fd) close(static_cast<int>(fd));
}

bool MoveDescriptor(int fd, int wanted) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so here the flag is
  // cleared by hand.
  if (fd == wanted) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, wanted) == wanted;
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Both parts are cut to whole milliseconds: 5 s and 250999999 ns give 5250. The clock's starting
  // point is arbitrary, so only differences between two calls mean anything.
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::string LogTimeText() {
  const time_t now = time(nullptr);
  tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(text, length);
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // The soft limit may go up to the hard one without privilege. Children inherit it, and the
  // fallback loop in CloseDescriptorsFrom gets longer with it.
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

bool EnsureDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat info {};
  // errno is tested before stat can change it. A directory that is already there is accepted with
  // the mode it has, and so is a link to one.
  return errno == EEXIST && stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteSmallFile(const std::string& path, const std::string& bytes) {
  // O_NOFOLLOW makes the open fail when path itself is a link. The old content is gone from here
  // on, so a failed write leaves a shorter file behind.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string_view rest = bytes;
  bool ok = true;
  while (ok && !rest.empty()) {
    const ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // close stands first so that it runs even after a failed write, and its result counts because
  // some file systems report a write error only there.
  return close(fd) == 0 && ok;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max,
                                         bool missing_is_empty) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && missing_is_empty) return std::string();
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  // Whole blocks are read until max is reached, and the surplus is cut below: with max 5000, two
  // full reads give 8192 bytes, cut to 5000. A longer file is no error.
  while (bytes.size() < max) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (bytes.size() > max) bytes.resize(max);
  return bytes;
}

void RemovePath(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno == EISDIR) (void)rmdir(path.c_str());
  (void)rmdir(path.c_str());
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // The check for a regular file is needed because a directory can pass the X_OK test as well.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string OwnProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  // readlink adds no terminating zero, so the text is built from the length it returned.
  std::string text(path, static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/'));
}

std::string FindOnPath(const std::string& name) {
  const std::string path = EnvironmentValue("PATH");
  std::size_t start = 0;
  // An empty part of PATH means the current directory. The <= lets a trailing colon count as such
  // a part: "/bin:" tries /bin first and then ".".
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    std::string candidate = dir.empty() ? "." : dir;
    candidate += "/";
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  // A variable that is not set and one set to nothing both give an empty text.
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace kerblo
