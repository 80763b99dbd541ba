// Starting the built kerblo for the program tests.
#include "support/kerblo_run.h"

#include <gtest/gtest.h>

#include "doorfile/door_file.h"

namespace kerblo::testing {

const std::string& KerbloProgram() {
  static const std::string path = std::string(KERBLO_BINARY_DIR) + "/src/programs/kerblo";
  return path;
}

std::unique_ptr<PtySession> StartKerblo(std::vector<std::string> args,
                                        const std::filesystem::path& dir,
                                        std::vector<std::pair<std::string, std::string>> env,
                                        std::vector<std::pair<int, int>> inherit) {
  PtySession::Options options;
  options.program = KerbloProgram();
  options.args = std::move(args);
  options.working_directory = dir.string();
  options.env = std::move(env);
  options.inherit = std::move(inherit);
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

void PutLauncherDoorFile(const ScratchDir& dir, const std::string& name,
                         const std::string& graphics) {
  DoorInfo info = LauncherDefaults(name);
  info.GraphicsMode = graphics;
  dir.Put("FIRESIDE.SYS", FormatDoorFile(info));
}

}  // namespace kerblo::testing
