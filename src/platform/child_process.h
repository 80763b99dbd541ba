// The game server's child processes: a process for each connection, the door
// a visit starts (or becomes) with only the line it is given, and the end of
// those processes and the signals sent to them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_program.h"

namespace kerblo {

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
inline constexpr int kDoorLineDescriptor = kSoleDescriptor;

// Starts the door: standard input, output and error on /dev/null, the line on
// descriptor 3, and no other descriptor of this process. The child's pid, or
// -1 when it could not be started.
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
// The same for the child pid alone.
std::optional<ChildEnd> ReapChild(pid_t pid);
// Waits for one child to end.
ChildEnd WaitChild(pid_t pid);
void SendSignal(pid_t pid, int signal_number);
// The signal to every process of the group that pid leads.
void SignalGroup(pid_t pid, int signal_number);
inline constexpr int kTerminateSignal = 15;
inline constexpr int kKillSignal = 9;

}  // namespace kerblo
