// kerblo-sysop's commands: reading the command line and carrying out one command
// on the player file of a directory, with its lines and its exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "sharedfile/shared_file.h"

namespace kerblo::sysop {

inline constexpr std::string_view kProgramName = "kerblo-sysop";

// Runs the command args give (the program's name not included) in the current
// directory, or the one --dir names. What it did goes to out; a failure's line
// (prefixed with the program's name) to err.
int RunSysop(const std::vector<std::string>& args, ShareState& share, std::istream& in,
             std::ostream& out, std::ostream& err);

}  // namespace kerblo::sysop
