// The built kerblo-sysop run to its end in a directory of the test's, with its
// standard input given and its output, errors and exit code (or the signal that
// ended it) read back.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kerblo::testing {

struct SysopRun {
  int exit_code = -1;  // -1 when it did not run or did not end by itself
  int signal = 0;      // the signal that ended it, when one did
  std::string out;
  std::string err;
};
std::ostream& operator<<(std::ostream& stream, const SysopRun& run);

// Runs kerblo-sysop with args in dir and waits for it (killing it after
// timeout_seconds).
SysopRun RunSysopTool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::string& input = "", int timeout_seconds = 30);

// Runs the program argv[0] (a path, or a name looked for in PATH) with argv in
// dir the same way: for kerblo-sysop started through another program.
SysopRun RunInDirectory(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                        const std::string& input = "", int timeout_seconds = 30);

// Why strace cannot run a program under its control here (for its fault
// injection), or empty when it can.
std::string StraceMissing();

}  // namespace kerblo::testing
