// The launcher's game runner on Linux: the game as a child process.
#pragma once

#include "launcher/launcher_io.h"

namespace kerblo {

class ProcessGameRunner : public GameRunner {
 public:
  GameRun Run(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace kerblo
