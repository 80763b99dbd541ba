// Running another program and waiting for it, with the outcome in DOS terms:
// the error of the attempt and the exit code with how the program ended.
#pragma once

#include <cstdint>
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

}  // namespace kerblo
