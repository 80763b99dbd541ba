// The installed-game directory of the program tests.
#include "support/game_directory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kPrograms = fs::path(KERBLO_BINARY_DIR) / "src" / "programs";
const fs::path kHelpFile = fs::path(KERBLO_SOURCE_DIR) / "data" / "how2play.doc";

}  // namespace

GameDirectory::GameDirectory() {
  // Creating a link throws if the name is taken, so the scratch directory must start without these
  // files.
  fs::create_symlink(kPrograms / "kerblo", Kerblo());
  fs::create_symlink(kPrograms / "fireside", Fireside());
  // A copy, not a link: a test that changes it leaves the shipped text alone.
  fs::copy_file(kHelpFile, File("how2play.doc"));
}

// Reads the source file, not the scratch copy, in binary so its bytes stay unchanged.
std::string GameDirectory::HelpText() {
  std::ifstream in(kHelpFile, std::ios::binary);
  if (!in) throw std::runtime_error("the shipped help text is missing");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kerblo::testing
