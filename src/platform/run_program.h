// Running another program and waiting for it, with the outcome in DOS terms:
// the error of the attempt and the exit code with how the program ended; and
// the start beneath it, which the game server's doors are started with too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kerblo {

struct ProgramOutcome {
  // 0 when the program ran; else the DOS error of the attempt: 2 the file does
  // not exist, 5 no permission, 8 not enough memory (ENOMEM, E2BIG), 11 not an
  // executable format, or the general errno mapping.
  std::uint16_t dos_error = 0;
  // Low byte: the exit status. High byte: 0 for a normal end, 1 when a signal
  // ended the program (the low byte then holds the signal's number). 0 when the
  // program did not run.
  std::uint16_t exit_code = 0;
};

// The DOS error for an errno from starting a program.
std::uint16_t SpawnDosError(int error_number);

// Starts path (taken as it is, never searched for) with the arguments (the
// program's name is added in front) and the current environment, and waits
// until it has ended. While it runs this process ignores SIGINT and SIGQUIT, as
// a shell does for its foreground job; the program gets their default actions.
ProgramOutcome RunProgram(const std::string& path, const std::vector<std::string>& arguments);

// The descriptor a program started with a sole descriptor finds it on.
inline constexpr int kSoleDescriptor = 3;

// What a program is started with.
struct ProgramStart {
  std::string path;                    // taken as it is, never searched for
  std::vector<std::string> arguments;  // after the program's name
  // "NAME=value" entries; none: this process's environment.
  std::optional<std::vector<std::string>> environment;
  std::string directory;  // where it runs; empty: where this process is
  // When set, the program gets this descriptor as kSoleDescriptor, /dev/null as
  // its standard input, output and error, and no other descriptor of this
  // process; else it inherits what is not close-on-exec.
  int sole_fd = -1;
};

// Starts the program without waiting for it, with the default signal actions
// and nothing blocked whatever this process has set up for itself. 0 with pid
// set, or the errno of the attempt (a program that cannot be run, a directory
// that cannot be entered).
int StartProgram(const ProgramStart& start, pid_t& pid);

// Becomes the program in this process, after the same preparation; returns
// (with errno set) only when it could not, its descriptors beyond the
// standard three and the sole one still open.
void ExecProgram(const ProgramStart& start);

}  // namespace kerblo
