// The built kerblo with door files as Unix boards write them: a 52-line DOOR.SYS
// with LF line ends, and DOOR32.SYS for a caller at the board's console and for
// a caller on a line the board left open, which KERBLO_COM<N> does not override.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "records/player_record.h"
#include "support/captured_stream.h"
#include "support/dialogue.h"
#include "support/door_file_check.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/socket_caller.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

// A line that cannot be opened: named as port 1, it would end the start with 255.
const std::pair<std::string, std::string> kNoSuchPort1{"KERBLO_COM1", "/nonexistent/ttyS9"};

// A DOOR.SYS in the 52-line layout, as a Unix board writes it (hand-written).
std::string LongLfDoorSys() {
  return JoinLines({"COM1:",     "2400",     "8",         "3",        "19200",
                    "Y",         "N",        "Y",         "Y",        "Joe Caller",
                    "Smalltown", "555-1212", "555-3434",  "",         "100",
                    "42",        "09/09/92", "3540",      "59",       "GR",
                    "23",        "N",        "1,2,3",     "2",        "12/31/99",
                    "117",       "Z",        "0",         "0",        "0",
                    "999999",    "10/22/68", "/bbs/main", "/bbs/gen", "Sysop",
                    "Joey",      "00:05",    "Y",         "N",        "Y",
                    "14",        "0",        "01/01/99",  "10:04",    "10:14",
                    "32768",     "0",        "0",         "0",        "Just a caller",
                    "0",         "0"},
                   "\n");
}

// A DOOR32.SYS for the caller Joe Caller, alias Sparky, on node 2 with 30 minutes.
std::string Door32Sys(int kind, int descriptor, int speed, const std::string& end) {
  return JoinLines({std::to_string(kind), std::to_string(descriptor), std::to_string(speed),
                    "Stormy Night BBS", "7", "Joe Caller", "Sparky", "50", "30", "1", "2"},
                   end);
}

// The record file holds exactly one player of this name.
::testing::AssertionResult OnlyPlayerOnFile(const ScratchDir& dir, const std::string& name,
                                            int games_at_novice) {
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  if (stored.size() != 1) {
    return ::testing::AssertionFailure() << stored.size() << " players on file";
  }
  if (stored[0].UserName != name || stored[0].Stats[4].Games != games_at_novice) {
    return ::testing::AssertionFailure()
           << "\"" << stored[0].UserName << "\" with " << stored[0].Stats[4].Games << " games";
  }
  return ::testing::AssertionSuccess();
}

TEST(ProgramDoorFiles, LongDoorSysWithLfLineEndsGreetsTheCallerByNameAndPlays) {
  ScratchDir dir;
  dir.Put("DOOR.SYS", LongLfDoorSys());
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(caller.Screen().Seen("Active at 2,400 on Node 3")) << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Welcome Joe Caller to Championship KERBLO!"));
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM1:19200,N,8,1."));

  // Into a game at Novice and up to the caller's first turn (a computer seat
  // can shed its hand before a second one); the hang-up then scores it for the
  // caller's record.
  ScriptedPlayer player(caller, {.level = '4', .stop_at_own_turn = 1});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kStopped) << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Joe Caller has ")) << caller.Screen().Text();
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(OnlyPlayerOnFile(dir, "Joe Caller", 1));
}

TEST(ProgramDoorFiles, Door32LocalCallerPlaysAtTheConsoleWithoutAPort) {
  ScratchDir dir;
  dir.Put("DOOR32.SYS", Door32Sys(0, 0, 0, "\n"));
  auto door = StartKerblo({"DOOR32.SYS", "1"}, dir.Path(), {kNoSuchPort1});
  ASSERT_NE(door, nullptr);
  Dialogue talk(*door);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  const VtermScreen& screen = door->Screen();
  EXPECT_TRUE(screen.Seen("Active at CONSOLE on Node 2")) << screen.Text();
  EXPECT_TRUE(screen.Seen("Welcome Sparky to Championship KERBLO!")) << screen.Text();

  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(screen.Seen("Thank you Sparky for playing Championship Kerblo!")) << screen.Text();
  EXPECT_TRUE(OnlyPlayerOnFile(dir, "Sparky", 0));
}

TEST(ProgramDoorFiles, Door32SerialLineIsTheDescriptorTheBoardLeftOpen) {
  constexpr int kLineFd = 5;
  ScratchDir dir;
  dir.Put("DOOR32.SYS", Door32Sys(1, kLineFd, 38400, "\r\n"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR32.SYS", "1"}, dir.Path(), {kNoSuchPort1},
                          {.inherit = {{kLineFd, caller.SlaveFd()}}});
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(caller.Screen().Seen("Active at 38,400 on Node 2")) << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Welcome Sparky to Championship KERBLO!"));
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM1:38400,N,8,1."));

  // The rankings list the caller by the alias, then out through the menu.
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "V"));
  ASSERT_TRUE(talk.Answer("View wich rankings? ", "0"));
  ASSERT_TRUE(talk.WaitFor("[Pause]"));
  EXPECT_GT(caller.Screen().FindRow("Sparky              0"), 0) << caller.Screen().Text();
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << caller.Screen().Text();
  EXPECT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_TRUE(caller.WaitForText("Thank you Sparky for playing Championship Kerblo!"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(OnlyPlayerOnFile(dir, "Sparky", 0));
}

TEST(ProgramDoorFiles, Door32TelnetLineSpeaksTelnetOnTheDescriptorTheBoardLeftOpen) {
  constexpr int kLineFd = 7;
  const std::string iac = "\xff", will = "\xfb", telnet_do = "\xfd", sb = "\xfa", se = "\xf0";
  const std::string naws = "\x1f";
  ScratchDir dir;
  dir.Put("DOOR32.SYS", Door32Sys(2, kLineFd, 57600, "\r\n"));
  SocketCaller caller({.telnet = true});
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR32.SYS", "3"}, dir.Path(), {{"KERBLO_COM3", "/nonexistent/ttyS9"}},
                          {.inherit = {{kLineFd, caller.DoorEnd()}}});
  ASSERT_NE(door, nullptr);
  caller.ReleaseDoorEnd();
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << caller.Screen().Text();
  // The door offers echo and character mode and asks for the window before any
  // text, as on telnet:<n>.
  EXPECT_TRUE(caller.Output().starts_with(iac + will + "\x01" + iac + will + "\x03" + iac +
                                          telnet_do + naws));
  EXPECT_TRUE(caller.Screen().Seen("Active at 57,600 on Node 2")) << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Welcome Sparky to Championship KERBLO!"));

  // A window-size report of 80 columns (the byte P) is taken, never a key: the
  // menu is still waiting after it, and Q then leaves the door.
  const std::size_t mark = caller.Data().size();
  caller.Type(iac + will + naws + iac + sb + naws + std::string("\x00P\x00\x18", 4) + iac + se);
  caller.ReadFor(std::chrono::milliseconds(500));
  EXPECT_EQ(caller.Data().find('P', mark), std::string::npos) << caller.Data().substr(mark);
  EXPECT_FALSE(door->Status().has_value()) << "the door left";
  caller.Type("Q");
  EXPECT_TRUE(caller.WaitForText("Thank you Sparky for playing Championship Kerblo!"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(OnlyPlayerOnFile(dir, "Sparky", 0));
}

TEST(ProgramDoorFiles, KerbloComSetToStdioDecidesNothingForADoor32File) {
  // Were the caller taken to be on the standard descriptors, the sysop's screen
  // would stay silent.
  constexpr int kLineFd = 6;
  for (const int kind : {0, 1}) {
    ScratchDir dir;
    dir.Put("DOOR32.SYS", Door32Sys(kind, kind == 0 ? 0 : kLineFd, 9600, "\n"));
    CallerLine caller;
    ASSERT_TRUE(caller.Ok());
    auto door = StartKerblo({"DOOR32.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}},
                            {.inherit = {{kLineFd, caller.SlaveFd()}}});
    ASSERT_NE(door, nullptr);
    Dialogue local(*door);
    ASSERT_TRUE(local.WaitFor(kMainMenuPrompt)) << "kind " << kind;
    EXPECT_TRUE(door->Screen().Seen("Welcome Sparky to Championship KERBLO!")) << "kind " << kind;
    EXPECT_TRUE(door->Screen().Seen(kind == 0 ? "Active at CONSOLE" : "Active at 9,600"))
        << door->Screen().Text();
    if (kind == 0) {
      door->Type("Q");
    } else {
      EXPECT_TRUE(caller.WaitForText("Welcome Sparky to Championship KERBLO!"));
      caller.HangUp();
    }
    EXPECT_EQ(door->WaitForExit(), ExitedWith(0)) << "kind " << kind;
  }
}

TEST(ProgramDoorFiles, Door32WhoseDescriptorIsNotOpenEndsWithCodeTwo) {
  const struct {
    const char* what;
    int kind;
    int descriptor;
  } cases[] = {
      {"serial line not open", 1, 987},
      {"telnet line not open", 2, 987},
      {"serial line on standard output", 1, 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Put("DOOR32.SYS", Door32Sys(c.kind, c.descriptor, 38400, "\n"));
    auto door = StartKerblo({"DOOR32.SYS", "2"}, dir.Path());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->WaitForExit(), ExitedWith(2)) << c.what;
    const VtermScreen& screen = door->Screen();
    const std::string message = "■ Error in DOOR.SYS format in \"DOOR32.SYS\".";
    const int row = screen.FindRow(message);
    ASSERT_GT(row, 0) << c.what << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(row), message) << c.what;
    EXPECT_FALSE(screen.Seen("Comport opened")) << c.what;
    EXPECT_FALSE(screen.Seen("Welcome")) << c.what;
  }
}

}  // namespace
}  // namespace kerblo::testing

namespace kerblo::testing {
namespace {

// DOOR32.SYS as WWIV 5.9 writes it on Linux for a caller on a line: kind 0
// (local) with the door's socket on line 2, and the time left in seconds (480:
// eight minutes).
std::string WwivDoor32Sys() {
  return JoinLines({"0", "6", "38400", "WWIV 5.9.0.3512", "2", "Ada Lovelace", "ADA LOVELACE", "10",
                    "480", "1", "1"},
                   "\n");
}

TEST(ProgramDoorFiles, Door32ConsoleCallerWithoutAConsoleTakesKerbloComOrDoesNotStart) {
  ScratchDir dir;
  dir.Put("door32.sys", WwivDoor32Sys());
  // No KERBLO_COM1 and standard output not a terminal (the board's log): the
  // door says why and ends, rather than waiting at a console nobody sees.
  {
    CapturedStream out;
    auto door = StartKerblo({"door32.sys", "1"}, dir.Path(), {{"KERBLO_COM1", ""}},
                            {.stdout_fd = out.WriteFd()});
    out.CloseWriter();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->WaitForExit(), ExitedWith(255));
    EXPECT_EQ(out.ReadAll(), std::string(kVersionLines) +
                                 "KERBLO: Unable to open port COM1:0,N,8,1.\n"
                                 "KERBLO: DOOR32.SYS kind 0 names a caller at the board's "
                                 "console, and the door has none (no terminal on its standard "
                                 "input and output); set KERBLO_COM1 to the caller's line.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("KERBLO.DAT")));
  }
  // With KERBLO_COM1 the caller plays on that line, with WWIV's seconds as the
  // time left; a hang-up there ends the visit with the record saved.
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  CapturedStream out;
  auto door = StartKerblo({"door32.sys", "1"}, dir.Path(), {caller.EnvFor(1)},
                          {.stdout_fd = out.WriteFd()});
  out.CloseWriter();
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Welcome ADA LOVELACE to Championship KERBLO!"))
      << caller.Screen().Text();
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(OnlyPlayerOnFile(dir, "ADA LOVELACE", 0));
  const std::string sysop = out.ReadAll();
  EXPECT_NE(sysop.find("KERBLO: Comport opened at COM1:0,N,8,1."), std::string::npos) << sysop;
}

// Starts the door for a caller at the board's console, on the pty as its
// terminal, waits for the main menu there, and closes the terminal. The door
// runs under a shell that ignores the hang-up and passes no signal on, as a
// board that starts its doors under a process of its own may: the door must
// see the hang-up on the terminal itself.
void ConsoleCallerHangsUp(const std::string& what, const std::string& door_file,
                          const std::string& content,
                          const std::vector<std::pair<std::string, std::string>>& env,
                          const std::string& name) {
  SCOPED_TRACE(what);
  ScratchDir dir;
  dir.Put(door_file, content);
  PtySession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", "trap '' HUP; \"$0\" \"$@\"; exit 0", KerbloProgram(), door_file, "1"};
  options.working_directory = dir.Path().string();
  options.env = env;
  std::string error;
  auto door = PtySession::Start(options, &error);
  ASSERT_NE(door, nullptr) << error;
  ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt)) << door->Screen().Text();
  door->CloseTerminal();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0)) << "the door still runs after its caller left";
  EXPECT_TRUE(OnlyPlayerOnFile(dir, name, 0));
}

TEST(ProgramDoorFiles, ACallerAtTheConsoleWhoseTerminalHangsUpEndsTheVisit) {
  ConsoleCallerHangsUp("DOOR32.SYS kind 0, the caller on stdio", "door32.sys", WwivDoor32Sys(),
                       {{"KERBLO_COM1", "stdio"}}, "ADA LOVELACE");
  ConsoleCallerHangsUp("DOOR32.SYS kind 0 at the door's own console", "DOOR32.SYS",
                       Door32Sys(0, 0, 0, "\n"), {{"KERBLO_COM1", ""}}, "Sparky");
  DoorInfo local = BbsCallerDoorInfo("Joe Caller", 0);
  local.ConnectBps = 0;
  ConsoleCallerHangsUp("DOOR.SYS COM0:, the caller on stdio", "DOOR.SYS", FormatDoorFile(local),
                       {{"KERBLO_COM1", "stdio"}}, "Joe Caller");
  // A local DOOR.SYS caller still has the port opened, and sent nothing.
  CallerLine line;
  ASSERT_TRUE(line.Ok());
  ConsoleCallerHangsUp("DOOR.SYS COM0: at the door's own console", "DOOR.SYS",
                       FormatDoorFile(local), {line.EnvFor(1)}, "Joe Caller");
}

}  // namespace
}  // namespace kerblo::testing
