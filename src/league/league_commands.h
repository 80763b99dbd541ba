// kerblo-league's commands: the command line read and one command carried out
// on the league files of a game directory, with its lines and its exit code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo::league {

inline constexpr std::string_view kProgramName = "kerblo-league";

// Runs the command args give (the program's name not included) at the time
// now (seconds since the epoch, UTC). What it did goes to out; a failure's
// line (prefixed with the program's name) to err.
int RunLeague(const std::vector<std::string>& args, std::int64_t now, std::ostream& out,
              std::ostream& err);

std::string LeagueUsage();

}  // namespace kerblo::league
