// The built kerblo with every door file a board writes: DORINFOn.DEF and
// CHAIN.TXT for callers on a line and at the board's console, a DOOR32.SYS that
// names no connection, and the door file found in another letter case, in a
// directory and in $SBBSNODE; each with its exit code and the sysop's lines, and
// the broken files and missing names that end the start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/captured_stream.h"
#include "support/dialogue.h"
#include "support/door_file_check.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// A DORINFO file for Joe Caller (or the first name alone, last name NLN) on
// line port, at 19200 bps, with 30 minutes left (hand-written).
std::string Dorinfo(const std::string& port, const std::string& last = "Caller") {
  return JoinLines({"Stormy Night BBS", "Sam", "Sysop", port, "19200 BAUD,N,8,1", "0", "Joe", last,
                    "Smalltown", "1", "100", "30", "-1"});
}

// A CHAIN.TXT of 24 lines for the alias Sparky at speed (or KB), with 1800
// seconds left.
std::string Chain(const std::string& speed) {
  std::vector<std::string> lines = SampleChainLines();
  lines.resize(24);
  lines[15] = "1800.00";
  lines[20] = speed;
  return JoinLines(lines, "\n");
}

// A DOOR32.SYS as a board that hands the line over some other way writes it.
std::string Door32NoConnection() {
  return JoinLines(
      {"2", "-1", "115200", "Stormy Night BBS", "7", "Joe Caller", "Sparky", "50", "30", "1", "2"});
}

// Starts kerblo with a caller on port 1, plays to the main menu, checks the
// greeting, and leaves by Q.
void VisitOnALine(const ScratchDir& dir, const std::string& door_file, const Env& env,
                  const std::string& active, const std::string& name,
                  const std::vector<std::string>& sysop_lines) {
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  Env with_line = env;
  with_line.push_back(caller.EnvFor(1));
  auto door = StartKerblo({door_file, "1"}, dir.Path(), with_line);
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << door_file << "\n" << door->Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen(active)) << door_file << "\n" << caller.Screen().Text();
  EXPECT_TRUE(caller.Screen().Seen("Welcome " + name + " to Championship KERBLO!")) << door_file;
  for (const std::string& line : sysop_lines) {
    EXPECT_TRUE(door->WaitForText(line)) << door_file << ": " << line;
  }
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_TRUE(caller.WaitForText("Thank you " + name + " for playing Championship Kerblo!"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0)) << door_file;
}

// Starts kerblo for a caller at the board's console and leaves by Q there. The
// port is opened as for a local DOOR.SYS caller, and sent nothing.
void VisitAtTheConsole(const ScratchDir& dir, const std::string& door_file,
                       const std::string& name) {
  CallerLine line;
  ASSERT_TRUE(line.Ok());
  auto door = StartKerblo({door_file, "1"}, dir.Path(), {line.EnvFor(1)});
  ASSERT_NE(door, nullptr);
  Dialogue talk(*door);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << door_file << "\n" << door->Screen().Text();
  EXPECT_TRUE(door->Screen().Seen("Active at CONSOLE on Node 1")) << door->Screen().Text();
  EXPECT_TRUE(door->Screen().Seen("Welcome " + name + " to Championship KERBLO!"));
  EXPECT_TRUE(door->Screen().Seen("KERBLO: Comport opened at COM1:0,N,8,1."));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0)) << door_file;
  line.ReadFor(std::chrono::milliseconds(100));
  EXPECT_EQ(line.Output(), "") << door_file << ": the line was sent something";
}

TEST(ProgramDoorFileKinds, DorinfoCallerOnTheCommandLinesPortPlays) {
  ScratchDir dir;
  // The file's COM2 names no port of the door's: the command line's port 1 is
  // the line, as KERBLO_COM1 names it.
  dir.Put("DORINFO1.DEF", Dorinfo("COM2"));
  VisitOnALine(dir, "DORINFO1.DEF", {}, "Active at 19,200 on Node 1", "Joe Caller",
               {"KERBLO: Comport opened at COM1:19200,N,8,1."});
  // Node 3's file, in lower case, for a caller with no last name.
  ScratchDir node3;
  node3.Put("dorinfo3.def", Dorinfo("COM1", "NLN"));
  VisitOnALine(node3, "dorinfo3.def", {}, "Active at 19,200 on Node 3", "Joe",
               {"KERBLO: Comport opened at COM1:19200,N,8,1."});
}

TEST(ProgramDoorFileKinds, ChainTxtCallerPlaysUnderTheAlias) {
  ScratchDir dir;
  dir.Put("CHAIN.TXT", Chain("38400"));
  VisitOnALine(dir, "CHAIN.TXT", {}, "Active at 38,400 on Node 1", "Sparky",
               {"KERBLO: Comport opened at COM1:38400,N,8,1."});
}

TEST(ProgramDoorFileKinds, WwivsOwnChainTxtAndTwelveLineDorinfoPlay) {
  // WWIV 5.9 writes its files in lower case in the node's temp directory.
  ScratchDir temp;
  temp.Put("chain.txt", WwivChainFile());
  temp.Put("dorinfo1.def", WwivDorinfoFile());
  VisitOnALine(temp, "chain.txt", {}, "Active at 38,400 on Node 1", "ADA LOVELACE",
               {"KERBLO: Comport opened at COM1:38400,N,8,1."});
  VisitOnALine(temp, "dorinfo1.def", {}, "Active at 38,400 on Node 1", "ADA LOVELACE",
               {"KERBLO: Comport opened at COM1:38400,N,8,1."});
}

TEST(ProgramDoorFileKinds, DorinfoWithTheSpeedAloneOnLineFivePlays) {
  // As ENiGMA½ writes it: the speed with no BAUD, the user name on lines 7 and 8.
  ScratchDir dir;
  dir.Put("DORINFO2.DEF", JoinLines({"ENiGMA BBS", "Sys", "Op", "COM1", "57600", "0", "AdaL",
                                     "AdaL", "Somewhere", "1", "30", "45", "-1"}));
  VisitOnALine(dir, "DORINFO2.DEF", {}, "Active at 57,600 on Node 2", "AdaL",
               {"KERBLO: Comport opened at COM1:57600,N,8,1."});
}

TEST(ProgramDoorFileKinds, LocalCallersOfDorinfoAndChainTxtPlayAtTheConsole) {
  ScratchDir dir;
  dir.Put("DORINFO1.DEF", Dorinfo("COM0"));
  dir.Put("chain.txt", Chain("KB"));
  VisitAtTheConsole(dir, "DORINFO1.DEF", "Joe Caller");
  VisitAtTheConsole(dir, "chain.txt", "Sparky");
}

TEST(ProgramDoorFileKinds, Door32NamingNoConnectionTakesItsLineFromKerbloCom) {
  ScratchDir dir;
  dir.Put("DOOR32.SYS", Door32NoConnection());
  VisitOnALine(dir, "DOOR32.SYS", {}, "Active at 115,200 on Node 2", "Sparky",
               {"KERBLO: Comport opened at COM1:115200,N,8,1."});

  // Under a board's stdio door the line is the door's own standard descriptors.
  auto door = StartKerblo({"DOOR32.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}});
  ASSERT_NE(door, nullptr);
  Dialogue talk(*door);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << door->Screen().Text();
  EXPECT_TRUE(door->Screen().Seen("Welcome Sparky to Championship KERBLO!"));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramDoorFileKinds, TheDoorFileIsFoundInAnotherCaseInADirectoryAndInSbbsNode) {
  ScratchDir board;
  std::filesystem::create_directory(board.Path() / "node1");
  board.Put("node1/door32.sys", Door32NoConnection());
  // Letter case: DOOR32.SYS given, door32.sys on disk.
  VisitOnALine(board, "node1/DOOR32.SYS", {}, "Active at 115,200 on Node 2", "Sparky",
               {"KERBLO: Door file \"node1/DOOR32.SYS\" read from \"node1/door32.sys\".",
                "KERBLO: Comport opened at COM1:115200,N,8,1."});
  // The directory the board writes its door files in.
  VisitOnALine(board, "node1", {}, "Active at 115,200 on Node 2", "Sparky",
               {"KERBLO: Door file \"node1\" read from \"node1/door32.sys\"."});

  // A relative name the door's directory does not hold, in the board's node
  // directory; a DOOR.SYS there comes after the DOOR32.SYS in a directory.
  ScratchDir node;
  node.Put("CHAIN.TXT", Chain("2400"));
  VisitOnALine(board, "chain.txt", {{"SBBSNODE", node.Path().string()}},
               "Active at 2,400 on Node 1", "Sparky",
               {"KERBLO: Door file \"chain.txt\" read from \"" + node.File("CHAIN.TXT") + "\"."});
}

TEST(ProgramDoorFileKinds, MissingAndBrokenDoorFilesEndWithTheirCodeAndAReason) {
  const std::string version(kVersionLines);
  const struct {
    const char* what;
    std::string door_file;
    Env env;
    int exit_code;
    std::string lines;
  } cases[] = {
      {"a directory holding none",
       "empty",
       {},
       1,
       "■ Unable to open \"empty\".\n  \"empty\" is a directory holding none of DOOR32.SYS, "
       "DOOR.SYS, DORINFO1.DEF, DORINFOn.DEF and CHAIN.TXT, in any letter case.\n"},
      {"two names in other cases",
       "DOOR.SYS",
       {},
       1,
       "■ Unable to open \"DOOR.SYS\".\n  \"DOOR.SYS\" names no file: Door.Sys and door.sys "
       "exist.\n"},
      {"nowhere, nor in $SBBSNODE",
       "DOOR32.SYS",
       {{"SBBSNODE", "/nonexistent/node1"}},
       1,
       "■ Unable to open \"DOOR32.SYS\".\n  \"DOOR32.SYS\" names no file, here or in $SBBSNODE "
       "(/nonexistent/node1).\n"},
      {"a short CHAIN.TXT",
       "short/CHAIN.TXT",
       {},
       2,
       "■ Error in DOOR.SYS format in \"short/CHAIN.TXT\".\n  \"short/chain.txt\" is a CHAIN.TXT "
       "with only 12 lines, and the CHAIN.TXT format has 22.\n"},
      {"a DORINFO with a word for its speed, found in its directory",
       "bad",
       {},
       2,
       "■ Error in DOOR.SYS format in \"bad\".\n  \"bad/DORINFO2.DEF\" is not in DORINFO format: "
       "line 5 \"fast\" is not \"<bps> BAUD,...\" nor a speed.\n"},
      {"a DOOR32.SYS with a word for its node",
       "DOOR32.BAD",
       {},
       2,
       "■ Error in DOOR.SYS format in \"DOOR32.BAD\".\n  \"DOOR32.BAD\" is not in DOOR32.SYS "
       "format: line 11 \"two\" is no node number from 0 to 65535.\n"},
  };
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "empty");
  dir.Put("empty/README", "not a door file");
  dir.Put("Door.Sys", "COM1:\r\n");
  dir.Put("door.sys", "COM2:\r\n");
  std::filesystem::create_directory(dir.Path() / "short");
  std::vector<std::string> short_chain = SampleChainLines();
  short_chain.resize(12);
  dir.Put("short/chain.txt", JoinLines(short_chain));
  std::filesystem::create_directory(dir.Path() / "bad");
  dir.Put("bad/DORINFO2.DEF", JoinLines({"BBS", "Sam", "Sysop", "COM1", "fast", "0", "Joe", "", "",
                                         "1", "100", "30", "-1"}));
  dir.Put("DOOR32.BAD", JoinLines({"2", "-1", "115200", "BBS", "7", "Joe Caller", "Sparky", "50",
                                   "30", "1", "two"}));
  for (const auto& c : cases) {
    CapturedStream out;
    Env env = c.env;
    if (env.empty()) env.emplace_back("SBBSNODE", "");
    auto session = StartKerblo({c.door_file, "1"}, dir.Path(), env, {.stdout_fd = out.WriteFd()});
    out.CloseWriter();
    ASSERT_NE(session, nullptr) << c.what;
    EXPECT_EQ(session->WaitForExit(), ExitedWith(c.exit_code)) << c.what;
    EXPECT_EQ(out.ReadAll(), version + c.lines) << c.what;
  }
}

}  // namespace
}  // namespace kerblo::testing
