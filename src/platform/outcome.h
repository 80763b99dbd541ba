// The one result of an operation that can fail: nothing more to tell when it
// went well, else the exit code the failure ends the program with, a DOS error
// number (platform/dos_error.h) or an entry of platform/exit_codes.h.
#pragma once

namespace kerblo {

struct [[nodiscard]] Outcome {
  int ExitCode = 0;  // 0: it went well
  bool Ok() const { return ExitCode == 0; }
};

}  // namespace kerblo
