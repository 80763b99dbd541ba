// The built kerblo, started on a pty in a directory of the test's, and the
// launcher's door file that puts it into launcher mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorfile/door_info.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {

// The path of the kerblo program this build made.
const std::string& KerbloProgram();

// Descriptors kerblo gets as its standard output and error in place of its pty
// (-1: the pty), and the descriptors it inherits, as a board leaves a caller's
// line open for a door (as PtySession::Options::inherit has them).
struct KerbloStreams {
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::vector<std::pair<int, int>> inherit = {};
};

// Starts kerblo with args in dir; null (with the reason reported as a test
// failure) when it could not be started.
std::unique_ptr<PtySession> StartKerblo(std::vector<std::string> args,
                                        const std::filesystem::path& dir,
                                        std::vector<std::pair<std::string, std::string>> env = {},
                                        KerbloStreams streams = {});

// The door file a BBS writes for a caller who came in at 2400 bps on COM<port>
// of node 1, with an hour left and ANSI graphics.
DoorInfo BbsCallerDoorInfo(const std::string& name, int port);

// Writes FIRESIDE.SYS into dir: the launcher's defaults for name, with the given
// graphics answer ("GR" or "NG").
void PutLauncherDoorFile(const ScratchDir& dir, const std::string& name,
                         const std::string& graphics);

// Writes DOOR.SYS into dir as a BBS does: name came in at connect_bps on
// COM<port> (COM0: and 0 for a caller at the BBS's console), the port run at
// port_bps (-1: the same speed), node 1, an hour left, ANSI graphics.
void PutCallerDoorFile(const ScratchDir& dir, const std::string& name, int port,
                       std::int32_t connect_bps, std::int32_t port_bps = -1);

// The sysop's log file kerblo appended to (KERBLO_SYSOP_LOG), each line with
// its time and process checked and taken off ("node 1: KERBLO: ..."), every
// line ended by LF. A line not in the log's form is kept whole after
// "(not a log line) ". Empty when there is no file.
std::string SysopLogText(const std::filesystem::path& file);
// The sysop's lines as the door writes them to a stream (LF-ended), as its log
// holds them: blank lines left out, each line after prefix ("node 1: ").
std::string AsSysopLog(std::string_view lines, std::string_view prefix = {});

}  // namespace kerblo::testing
