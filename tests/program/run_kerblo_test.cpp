// The board's wrapper script, run-kerblo, as the package ships it and the set-up
// page shows it: started from the board's own directory on a pty, as a board
// starts a stdio door, with the door-file names a board gives (relative to the
// board's directory, in a node directory, absolute). It finds the door file
// after changing to the door's directory, passes the port and minutes on, names
// the caller's line and terminal from its settings, and becomes the door itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

struct WrapperCase {
  const char* what;
  std::vector<std::string> args;  // the board's command line; {board} is its directory
  const char* time_limit_line;    // what the minutes argument shows, or null
};

std::string ExecutableOf(pid_t pid) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

TEST(ProgramRunKerblo, FindsTheBoardsDoorFilePassesItsArgumentsOnAndBecomesTheDoor) {
  const WrapperCase cases[] = {
      {"a name relative to the board's directory, with port and minutes",
       {"DOOR.SYS", "1", "30"},
       "Time Limit of 30 minute(s) in effect."},
      {"a node directory below it, and no port (port 1)", {"node1/DOOR.SYS"}, nullptr},
      {"an absolute path", {"{board}/node1/DOOR.SYS", "1"}, nullptr},
  };
  const std::string wrapper = std::string(KERBLO_SOURCE_DIR) + "/data/bbs/run-kerblo";
  const std::string door_program = fs::canonical(KerbloProgram()).string();
  for (const WrapperCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir board;     // where the board writes the door file and starts the door
    ScratchDir door_dir;  // the door's own directory, with the player file
    fs::create_directory(board.Path() / "node1");
    PutCallerDoorFile(board, "Ada Lovelace", 1, 2400);
    fs::copy_file(board.File("DOOR.SYS"), board.Path() / "node1" / "DOOR.SYS");
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      if (arg.rfind("{board}", 0) == 0) arg = board.Path().string() + arg.substr(7);
      args.push_back(arg);
    }

    PtySession::Options options;
    options.program = wrapper;
    options.args = args;
    options.working_directory = board.Path().string();
    // The settings, as a sysop edits them at the top of the script.
    const std::string log = board.File("kerblo.log");
    options.env = {{"KERBLO_DIR", door_dir.Path().string()},
                   {"KERBLO", KerbloProgram()},
                   {"KERBLO_LINE", "stdio"},
                   {"KERBLO_TERM", "utf8"},
                   {"KERBLO_SYSOP_LOG", log}};
    options.env_remove = {"KERBLO_COM1", "KERBLO_CALLER_TERM", "SBBSNODE"};
    std::string error;
    auto door = PtySession::Start(options, &error);
    ASSERT_NE(door, nullptr) << error;
    ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt));

    // The script's own process is the door now: a hang-up reaches the door.
    EXPECT_EQ(ExecutableOf(door->Pid()), door_program);
    // The sysop's lines are in the log, none on the caller's screen.
    const std::string logged = SysopLogText(log);
    EXPECT_NE(logged.find("node 1: KERBLO: Comport opened at COM1:2400,N,8,1."), std::string::npos)
        << logged;
    EXPECT_FALSE(door->Screen().Seen("KERBLO:")) << door->Screen().Text();
    if (c.time_limit_line != nullptr) {
      EXPECT_NE(logged.find(std::string("node 1: KERBLO: ") + c.time_limit_line), std::string::npos)
          << logged;
    }
    // KERBLO_CALLER_TERM=utf8: the menu's double line arrives as UTF-8.
    EXPECT_NE(door->Output().find("\xE2\x95\x90"), std::string::npos);

    door->Type("Q");
    EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
    // The visit was kept in the door's directory, not the board's.
    const std::vector<PlayerRecord> stored = ReadRecordFile(door_dir.File("KERBLO.DAT"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].UserName, "Ada Lovelace");
    EXPECT_FALSE(fs::exists(board.Path() / "KERBLO.DAT"));
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The set-up page shows the script as the package ships it, whole.
TEST(ProgramRunKerblo, TheSetUpPageShowsTheShippedScript) {
  const std::string script = ReadWhole(std::string(KERBLO_SOURCE_DIR) + "/data/bbs/run-kerblo");
  const std::string page = ReadWhole(std::string(KERBLO_SOURCE_DIR) + "/docs/bbs-setup.md");
  ASSERT_FALSE(script.empty());
  EXPECT_NE(page.find("```sh\n" + script + "```\n"), std::string::npos);
}

}  // namespace
}  // namespace kerblo::testing
