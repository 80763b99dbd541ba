// The sysop's log file: whole lines appended, each with its time, the process
// and the node; blank lines left out; nodes sharing one file; and a file that
// cannot be opened never failing the door.
#include "platform/sysop_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/kerblo_run.h"
#include "support/scratch_dir.h"
#include "terminal/sysop_lines.h"

namespace kerblo {
namespace {

using testing::ScratchDir;
using testing::SysopLogText;

TEST(SysopLog, AppendsEachLineWithItsTimeProcessAndNode) {
  ScratchDir dir;
  const std::string file = dir.File("kerblo.log");
  {
    SysopLog log(file);
    // Before a door file is read there is no node to name.
    EXPECT_TRUE(log.Emit("\nChampionship Kerblo version 1.00\n"));
    log.SetNode(7);
    // A line may come in pieces; blanks and a CR at its end are not kept.
    EXPECT_TRUE(log.Emit("KERBLO: Comport opened"));
    EXPECT_TRUE(log.Emit(" at COM1:2400,N,8,1.  \r\n\n   \n"));
  }
  // A second node's door appends to the same file.
  {
    SysopLog log(file);
    log.SetNode(12);
    EXPECT_TRUE(log.Emit("\xE2\x96\xA0 Unable to open \"MISSING.SYS\".\n  names no file.\n"));
  }
  EXPECT_EQ(SysopLogText(file),
            "Championship Kerblo version 1.00\n"
            "node 7: KERBLO: Comport opened at COM1:2400,N,8,1.\n"
            "node 12: \xE2\x96\xA0 Unable to open \"MISSING.SYS\".\n"
            "node 12:   names no file.\n");
  // Each line names this process.
  std::ifstream in(file);
  const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d kerblo\\[" +
                        std::to_string(::getpid()) + "\\] .+");
  int lines = 0;
  for (std::string text; std::getline(in, text); ++lines)
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_EQ(lines, 4);
}

TEST(SysopLog, ALogThatCannotBeOpenedNeverFailsTheDoor) {
  ScratchDir dir;
  // A directory, and a file in a directory that does not exist.
  for (const std::string& file : {dir.Path().string(), dir.File("none/kerblo.log")}) {
    SysopLog log(file);
    log.SetNode(1);
    EXPECT_TRUE(log.Emit("KERBLO: Comport opened at COM1:2400,N,8,1.\n")) << file;
    EXPECT_TRUE(log.Emit("KERBLO: Time Limit of 30 minute(s) in effect.\n")) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
}

TEST(SysopLog, TheSysopsLinesReachItPlainAndInUtf8) {
  ScratchDir dir;
  const std::string file = dir.File("kerblo.log");
  {
    SysopLog log(file);
    log.SetNode(3);
    SysopStream stream;
    stream.sink = &log;
    stream.utf8 = true;
    SysopLines lines(stream);
    EXPECT_TRUE(lines.Write("\xFE Error in DOOR.SYS format in \"DOOR.SYS\".\n", 0x0C));
  }
  EXPECT_EQ(SysopLogText(file), "node 3: \xE2\x96\xA0 Error in DOOR.SYS format in \"DOOR.SYS\".\n");
}

}  // namespace
}  // namespace kerblo
