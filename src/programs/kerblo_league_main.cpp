// kerblo-league: a board's or a hub's side of the Kerblo League, run in the
// door's directory by the sysop, by cron and by the mailer after a session.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "league/league_commands.h"
#include "platform/exit_codes.h"
#include "platform/standard_fds.h"

int main(int argc, char** argv) {
  // A closed standard descriptor left closed would become the next file opened.
  if (const kerblo::Outcome standard = kerblo::SafeStandardDescriptors(); !standard.Ok()) {
    std::cerr << kerblo::league::kProgramName
              << ": the standard descriptors cannot be kept open (DOS error " << standard.ExitCode
              << ")\n";
    return standard.ExitCode;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = kerblo::league::RunLeague(args, static_cast<std::int64_t>(std::time(nullptr)),
                                             std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kerblo::league::kProgramName << ": cannot write the output\n";
    return code == 0 ? kerblo::kExitLeagueFailed : code;
  }
  return code;
}
