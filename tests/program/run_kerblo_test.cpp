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
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/run_program.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/socket_caller.h"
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

namespace kerblo::testing {
namespace {

// The build installed under a prefix of the test's own, once for the suite.
const ScratchDir& InstalledPrefix() {
  static const ScratchDir* prefix = [] {
    auto* dir = new ScratchDir;
    const ProgramOutcome installed = RunProgram(
        KERBLO_CMAKE, {"--install", KERBLO_BINARY_DIR, "--prefix", dir->Path().string()});
    EXPECT_EQ(installed.dos_error, 0);
    EXPECT_EQ(installed.exit_code, 0) << "cmake --install into " << dir->Path();
    return dir;
  }();
  return *prefix;
}

std::string ReadKit(const std::string& name) {
  return ReadWhole(InstalledPrefix().File("share/kerblo/" + name));
}

// The command line of the install-xtrn.ini entry [prog:<code>].
std::string XtrnCommand(const std::string& ini, const std::string& code) {
  std::istringstream in(ini);
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) in_entry = line == "[prog:" + code + "]";
    if (in_entry && line.starts_with("cmd = ")) return line.substr(6);
  }
  return {};
}

// The words of a command line, with Synchronet's specifiers put in: %f the
// drop file, %H the socket's descriptor.
std::vector<std::string> CommandWords(const std::string& command, const std::string& drop_file,
                                      int socket) {
  std::vector<std::string> words;
  std::istringstream in(command);
  std::string word;
  while (in >> word) {
    for (const auto& [specifier, value] :
         {std::pair<std::string, std::string>{"%f", drop_file}, {"%H", std::to_string(socket)}}) {
      for (std::size_t at; (at = word.find(specifier)) != std::string::npos;) {
        word.replace(at, specifier.size(), value);
      }
    }
    words.push_back(word);
  }
  return words;
}

TEST(ProgramKitInstalled, TheKitNamesTheDoorWhereItIsInstalled) {
  const std::string door = InstalledPrefix().File("games/kerblo");
  ASSERT_TRUE(fs::exists(door));
  const std::string ini = ReadKit("install-xtrn.ini");
  for (const char* code : {"KERBLO", "KERBLOSK"}) {
    EXPECT_NE(XtrnCommand(ini, code).find(" " + door + " %f 1"), std::string::npos)
        << code << ": " << XtrnCommand(ini, code);
  }
  EXPECT_NE(ReadKit("enigma-doors.hjson").find("cmd: " + door + "\n"), std::string::npos);
  EXPECT_NE(ReadKit("run-kerblo").find("door=${KERBLO:-" + door + "}\n"), std::string::npos);
  for (const char* kit : {"install-xtrn.ini", "enigma-doors.hjson", "run-kerblo"}) {
    EXPECT_EQ(ReadKit(kit).find("/usr/games"), std::string::npos) << kit;
  }

  // The installed script copied beside the data files, as the set-up page has
  // it, with none of its settings given: it runs the installed door there.
  ScratchDir board;
  ScratchDir door_dir;
  PutCallerDoorFile(board, "Ada Lovelace", 1, 2400);
  const fs::path wrapper = door_dir.Path() / "run-kerblo";
  fs::copy_file(InstalledPrefix().File("share/kerblo/run-kerblo"), wrapper);
  EXPECT_EQ(fs::status(wrapper).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  PtySession::Options options;
  options.program = wrapper.string();
  options.args = {"DOOR.SYS", "1"};
  options.working_directory = board.Path().string();
  options.env = {{"KERBLO_SYSOP_LOG", board.File("kerblo.log")}};
  options.env_remove = {"KERBLO",      "KERBLO_DIR", "KERBLO_LINE",       "KERBLO_TERM",
                        "KERBLO_COM1", "SBBSNODE",   "KERBLO_CALLER_TERM"};
  std::string error;
  auto session = PtySession::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_TRUE(session->WaitForOutput(kMainMenuPrompt)) << session->Screen().Text();
  EXPECT_EQ(ExecutableOf(session->Pid()), fs::canonical(door).string());
  session->Type("Q");
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  EXPECT_EQ(ReadRecordFile(door_dir.File("KERBLO.DAT")).size(), 1u);
}

TEST(ProgramKitInstalled, SynchronetsEntriesGreetTheCallerWithTheDoorsFirstByte) {
  const std::string ini = ReadKit("install-xtrn.ini");
  ScratchDir node;      // Synchronet's node directory, where the drop file is
  ScratchDir start_up;  // the entry's start-up directory
  PutCallerDoorFile(node, "Ada Lovelace", 1, 38400);

  // The socket entry: the board's own socket to the door carries plain bytes.
  constexpr int kSocket = 7;
  SocketCaller caller({.telnet = false});
  ASSERT_TRUE(caller.Ok());
  const std::vector<std::string> words =
      CommandWords(XtrnCommand(ini, "KERBLOSK"), node.File("DOOR.SYS"), kSocket);
  ASSERT_GE(words.size(), 2u);
  PtySession::Options options;
  options.program = words[0];
  options.args.assign(words.begin() + 1, words.end());
  options.working_directory = start_up.Path().string();
  options.env_remove = {"KERBLO_COM1", "KERBLO_CALLER_TERM", "SBBSNODE"};
  options.inherit = {{kSocket, caller.DoorEnd()}};
  std::string error;
  auto door = PtySession::Start(options, &error);
  ASSERT_NE(door, nullptr) << error;
  caller.ReleaseDoorEnd();
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << caller.Output();
  const std::string& bytes = caller.Output();
  // No telnet offer before the greeting, nor anywhere after it.
  EXPECT_EQ(bytes.find('\xff'), std::string::npos);
  EXPECT_TRUE(bytes.starts_with("\x1b[")) << bytes.substr(0, 40);
  EXPECT_TRUE(caller.Screen().Seen("Active at 38,400 on Node 1")) << caller.Screen().Text();
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));

  // The standard I/O entry: the caller on the door's pty gets the door's
  // screens and none of the sysop's lines.
  const std::vector<std::string> stdio_words =
      CommandWords(XtrnCommand(ini, "KERBLO"), node.File("DOOR.SYS"), -1);
  ASSERT_GE(stdio_words.size(), 2u);
  PtySession::Options stdio_options;
  stdio_options.program = stdio_words[0];
  stdio_options.args.assign(stdio_words.begin() + 1, stdio_words.end());
  stdio_options.working_directory = start_up.Path().string();
  stdio_options.env = {{"KERBLO_SYSOP_LOG", start_up.File("kerblo.log")}};
  stdio_options.env_remove = {"KERBLO_COM1", "KERBLO_CALLER_TERM", "SBBSNODE"};
  auto stdio_door = PtySession::Start(stdio_options, &error);
  ASSERT_NE(stdio_door, nullptr) << error;
  ASSERT_TRUE(stdio_door->WaitForOutput(kMainMenuPrompt)) << stdio_door->Screen().Text();
  EXPECT_TRUE(stdio_door->Output().starts_with("\x1b[")) << stdio_door->Output().substr(0, 40);
  EXPECT_EQ(stdio_door->Output().find("KERBLO:"), std::string::npos);
  stdio_door->Type("Q");
  EXPECT_EQ(stdio_door->WaitForExit(), ExitedWith(0));
  EXPECT_NE(SysopLogText(start_up.File("kerblo.log"))
                .find("node 1: KERBLO: Comport opened at COM1:38400,N,8,1."),
            std::string::npos);
  // Both entries' callers are one player.
  const std::vector<PlayerRecord> stored = ReadRecordFile(start_up.File("KERBLO.DAT"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].UserName, "Ada Lovelace");
}

}  // namespace
}  // namespace kerblo::testing
