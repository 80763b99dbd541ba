// kerblo-sysop: the sysop's tool for the player file, run in the door's directory.
#include <iostream>
#include <string>
#include <vector>

#include "platform/standard_fds.h"
#include "sharedfile/shared_file.h"
#include "sysop/sysop_commands.h"

int main(int argc, char** argv) {
  // A closed standard descriptor left closed would become the next file opened.
  if (const kerblo::Outcome standard = kerblo::SafeStandardDescriptors(); !standard.Ok()) {
    std::cerr << kerblo::sysop::kProgramName
              << ": the standard descriptors cannot be kept open (DOS error " << standard.ExitCode
              << ")\n";
    return standard.ExitCode;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  kerblo::ShareState share;
  const int code = kerblo::sysop::RunSysop(args, share, std::cin, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kerblo::sysop::kProgramName << ": cannot write the output\n";
    return code == 0 ? kerblo::kExitSysopFailed : code;
  }
  return code;
}
