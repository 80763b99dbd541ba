// ProcessGameRunner: RunProgram's outcome as the launcher keeps it.
#include "launcher/process_game_runner.h"

#include "platform/run_program.h"

namespace kerblo {

GameRun ProcessGameRunner::Run(const std::string& program,
                               const std::vector<std::string>& arguments) {
  const ProgramOutcome outcome = RunProgram(program, arguments);
  return GameRun{outcome.dos_error, outcome.exit_code};
}

}  // namespace kerblo
