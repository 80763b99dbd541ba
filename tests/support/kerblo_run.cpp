// Starting the built kerblo for the program tests.
#include "support/kerblo_run.h"

#include <gtest/gtest.h>

#include "doorfile/door_file.h"

namespace kerblo::testing {

// Starts the kerblo binary of the build tree on a pty of its own and prepares the door files it
// reads. The two Put functions write into a scratch directory, whose path a test can then give
// StartKerblo as the working directory. All door data begins as LauncherDefaults for the name, and
// just the fields that differ are overwritten.
const std::string& KerbloProgram() {
  static const std::string path = std::string(KERBLO_BINARY_DIR) + "/src/programs/kerblo";
  return path;
}

std::unique_ptr<PtySession> StartKerblo(std::vector<std::string> args,
                                        const std::filesystem::path& dir,
                                        std::vector<std::pair<std::string, std::string>> env,
                                        KerbloStreams streams) {
  PtySession::Options options;
  options.stdout_fd = streams.stdout_fd;
  options.stderr_fd = streams.stderr_fd;
  options.program = KerbloProgram();
  options.args = std::move(args);
  options.working_directory = dir.string();
  options.env = std::move(env);
  options.inherit = std::move(streams.inherit);
  std::string error;
  auto session = PtySession::Start(options, &error);
  // EXPECT does not end the test, so a null session is still returned and the caller must check it
  // before use.
  EXPECT_NE(session, nullptr) << error;
  return session;
}

DoorInfo BbsCallerDoorInfo(const std::string& name, int port) {
  DoorInfo info = LauncherDefaults(name);
  info.PortText = "COM" + std::to_string(port) + ":";
  info.PortNumber = static_cast<std::uint16_t>(port);
  info.ConnectBps = 2400;
  info.PortBps = 2400;
  info.NodeNumber = 1;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.GraphicsMode = "GR";
  return info;
}

// Only the graphics answer departs from the defaults; port, speed and time left stay as
// LauncherDefaults sets them.
void PutLauncherDoorFile(const ScratchDir& dir, const std::string& name,
                         const std::string& graphics) {
  DoorInfo info = LauncherDefaults(name);
  info.GraphicsMode = graphics;
  dir.Put("FIRESIDE.SYS", FormatDoorFile(info));
}

void PutCallerDoorFile(const ScratchDir& dir, const std::string& name, int port,
                       std::int32_t connect_bps, std::int32_t port_bps) {
  DoorInfo info = LauncherDefaults(name);
  info.PortText = "COM" + std::to_string(port) + ":";
  info.PortNumber = static_cast<std::uint16_t>(port);
  info.ConnectBps = connect_bps;
  // Any negative port speed means the connect speed: 2400 with the default -1 gives 2400 for both,
  // while 2400 with 19200 keeps the two apart.
  info.PortBps = port_bps < 0 ? connect_bps : port_bps;
  info.NodeNumber = 1;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.GraphicsMode = "GR";
  dir.Put("DOOR.SYS", FormatDoorFile(info));
}

}  // namespace kerblo::testing
