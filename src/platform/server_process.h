// The game server's processes: its signals as a descriptor to poll, a process
// for each connection, the door started with only the line it is given, and
// the few file-system and clock calls the server makes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kerblo {

// What the server is asked by a signal.
struct ServerSignals {
  bool stop = false;    // SIGTERM or SIGINT
  bool reload = false;  // SIGHUP
  bool child = false;   // SIGCHLD: a child has ended
};

// Blocks SIGTERM, SIGINT, SIGHUP and SIGCHLD and returns a descriptor that is
// readable when one came (signalfd); SIGPIPE is ignored. -1 on failure.
int OpenServerSignals();
// Takes what has come on the descriptor, without waiting.
ServerSignals TakeServerSignals(int fd);
// Gives a child the signal mask and actions a fresh program has.
void ResetSignalsInChild();

// One entry of a poll: readable, writable, or hung up afterwards.
struct PollEntry {
  int fd = -1;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;
  bool writable = false;
  bool hung_up = false;
};
// Waits up to timeout_ms (-1: no limit) for any entry; false on an error other
// than an interrupting signal.
bool PollAll(std::vector<PollEntry>& entries, int timeout_ms);

// fork(); in the child (0) the signals are as a fresh program has them, and
// the child leads a process group of its own, which the doors it starts join.
pid_t ForkProcess();

// What a door is started with.
struct DoorLaunch {
  std::string program;                                       // the kerblo to run
  std::vector<std::string> arguments;                        // after the program's name
  std::string directory;                                     // where it runs: the game directory
  int line_fd = -1;                                          // becomes descriptor 3 in the door
  std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
  std::vector<std::string> unset_env;                        // taken out
};
inline constexpr int kDoorLineDescriptor = 3;

// Starts the door: standard input, output and error on /dev/null, the line on
// descriptor 3, and no other descriptor of this process. The child's pid, or -1.
pid_t SpawnDoor(const DoorLaunch& launch);
// Becomes the door (exec in this process, after the same preparation); returns
// only when it could not.
void ExecDoor(const DoorLaunch& launch);

struct ChildEnd {
  pid_t pid = -1;
  int exit_code = -1;  // when it exited
  int signal = 0;      // the signal that ended it, else 0
};
// A child that has ended, without waiting; nullopt when none has.
std::optional<ChildEnd> ReapChild();
// Waits for one child to end.
ChildEnd WaitChild(pid_t pid);
void SendSignal(pid_t pid, int signal_number);
// The signal to every process of the group that pid leads.
void SignalGroup(pid_t pid, int signal_number);
inline constexpr int kTerminateSignal = 15;
inline constexpr int kKillSignal = 9;

// A pipe whose ends are close-on-exec, the read end non-blocking: {read, write}.
std::optional<std::pair<int, int>> MakeStatusPipe();
// A connected pair of stream sockets, close-on-exec.
std::optional<std::pair<int, int>> MakeSocketPair();
// Ends the sending direction of a socket: its peer reads end of file.
void ShutDownSending(int fd);
// Reads what is waiting on a non-blocking descriptor; "" and closed at end of file.
std::string ReadAvailable(int fd, bool& closed);
// Closes every descriptor from first up, but keep.
void CloseDescriptorsFrom(int first);
// Moves fd to the number wanted (dup2), keeping it open across exec.
bool MoveDescriptor(int fd, int wanted);

// Milliseconds of a clock that only moves forward.
std::int64_t MonotonicMilliseconds();
// The time now for a log line: "2026-12-25 19:05:32" in UTC.
std::string LogTimeText();
// Raises the limit of open descriptors to the most allowed.
void RaiseDescriptorLimit();

// Makes dir (one level, mode 0700) if it is not there; false on failure.
bool EnsureDirectory(const std::string& dir);
// Writes bytes to path (mode 0600), replacing it; false on failure.
bool WriteSmallFile(const std::string& path, const std::string& bytes);
// The first max bytes of a file, or nullopt when it cannot be read (missing
// gives an empty text when missing_is_empty).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max,
                                         bool missing_is_empty);
void RemovePath(const std::string& path);
bool IsExecutableFile(const std::string& path);
// path with every link and relative step resolved; path itself when it cannot be.
std::string AbsolutePath(const std::string& path);
// The directory of the running program.
std::string OwnProgramDirectory();
// The first executable name on PATH, or "".
std::string FindOnPath(const std::string& name);
std::string EnvironmentValue(const char* name);

}  // namespace kerblo
