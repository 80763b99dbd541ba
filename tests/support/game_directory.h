// A scratch directory set up as the game is installed: the built kerblo and
// fireside linked into it and the shipped help text copied beside them, so the
// programs find everything in their current directory.
#pragma once

#include <string>

#include "support/scratch_dir.h"

namespace kerblo::testing {

class GameDirectory : public ScratchDir {
 public:
  GameDirectory();

  std::string Kerblo() const { return File("kerblo"); }
  std::string Fireside() const { return File("fireside"); }
  // The help text as shipped.
  static std::string HelpText();
};

}  // namespace kerblo::testing
