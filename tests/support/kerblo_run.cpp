// Starting the built kerblo for the program tests.
#include "support/kerblo_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "doorfile/door_file.h"

namespace kerblo::testing {

// The path is built on the first call from KERBLO_BINARY_DIR, a macro set at compile time, and
// kept in a static, so the reference handed out stays good for the rest of the run.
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
  // EXPECT records the failure but does not stop the test, so a null session still reaches the
  // caller, who must check it before use.
  EXPECT_NE(session, nullptr) << error;
  return session;
}

// Takes the launcher's defaults and overwrites only what differs for a caller on a line. The port
// goes in twice, as text and as number: port 2 gives "COM2:" and 2.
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
  // Any negative port speed means the caller's own: 2400 with -1 writes 2400 twice, while 2400
  // with 19200 keeps both.
  info.PortBps = port_bps < 0 ? connect_bps : port_bps;
  info.NodeNumber = 1;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.GraphicsMode = "GR";
  dir.Put("DOOR.SYS", FormatDoorFile(info));
}

std::string SysopLogText(const std::filesystem::path& file) {
  // Group 1 is what follows the process number: "1992-09-10 12:00:00 kerblo[42] node 1: hello"
  // leaves "node 1: hello". At least one character must follow, or the line counts as no log line.
  static const std::regex kLogLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d kerblo\[\d+\] (.+))");
  std::ifstream in(file, std::ios::binary);
  std::string text;
  std::string line;
  // A file that cannot be opened fails the first read, which gives the empty text.
  while (std::getline(in, line)) {
    std::smatch match;
    text += std::regex_match(line, match, kLogLine) ? match[1].str() : "(not a log line) " + line;
    text += '\n';
  }
  return text;
}

// With the prefix "node 1: ", the lines "a", "" and "b" become "node 1: a" and "node 1: b". The
// last line gets its LF even if the input lacked one.
std::string AsSysopLog(std::string_view lines, std::string_view prefix) {
  std::string text;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    if (!line.empty()) {
      text.append(prefix);
      text.append(line);
      text += '\n';
    }
    // Must come before the step past the LF: npos + 1 wraps to 0, so nothing would be removed and
    // the loop would never end.
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace kerblo::testing
