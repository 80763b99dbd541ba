// The one result of an operation that can fail: nothing more to tell when it
// went well, else the exit code the failure ends the program with, a DOS error
// number (platform/dos_error.h) or an entry of platform/exit_codes.h, and, for
// a program that logs its failures rather than showing them to a caller, what
// went wrong in words.
#pragma once

#include <string>
#include <utility>

namespace kerblo {

struct [[nodiscard]] Outcome {
  Outcome() = default;
  // A failure ending with exit_code (0: none), said in why.
  explicit Outcome(int exit_code, std::string why = {})
      : ExitCode(exit_code), Why(std::move(why)) {}

  int ExitCode = 0;  // 0: it went well
  std::string Why;   // what failed, for a log line; may be empty
  bool Ok() const { return ExitCode == 0; }
};

}  // namespace kerblo
