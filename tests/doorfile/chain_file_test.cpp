// CHAIN.TXT on bytes: the alias or real name, speed or KB, ANSI and seconds
// left, node 1, every kind of broken file, and the file recognised by its name.
#include "doorfile/chain_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"
#include "support/door_file_check.h"

namespace kerblo {
namespace {

using testing::JoinLines;

// Runs CHAIN.TXT bytes through ParseDoorFile under a CHAIN.TXT name and checks what lands in the
// DoorInfo, or the message, reason and exit code when the bytes are refused. The tests start from
// the sample lines of the test support, change single lines by number or index, join them with a
// chosen line end and parse the result into a fresh DoorInfo. No state passes from one test to the
// next.
std::vector<std::string> SampleLines() { return testing::SampleChainLines(); }

// Lines count from 1, as in the reasons the parser gives, so SampleWith(21, "KB") changes
// lines[20]. The index is not checked: a line of 0 or one past the sample would write outside the
// vector.
std::string SampleWith(std::size_t line, const std::string& value) {
  auto lines = SampleLines();
  lines[line - 1] = value;
  return JoinLines(lines);
}

// The 1234 is the time the file was written and must come back as DoorFileWritten. The name
// matters as much as the bytes, because this format is recognised by its file name.
DoorFileResult Parse(std::string_view bytes, DoorInfo& info, const char* name = "CHAIN.TXT") {
  return ParseDoorFile(bytes, 1234, name, info);
}

TEST(ParseChainFile, ReadsTheFieldsTheDoorUsesAndTheLaunchersDefaultsForTheRest) {
  for (const std::string end : {"\r\n", "\n"}) {
    DoorInfo info;
    const auto result = Parse(JoinLines(SampleLines(), end), info);
    ASSERT_TRUE(result.ok) << result.reason;

    // Comparing the two formatted door files covers the fields in that text at once, including the
    // ones that must keep the launcher's defaults. The port, line and file time are checked on
    // their own below.
    DoorInfo expected = LauncherDefaults("Sparky");
    expected.ConnectBps = 2400;
    expected.PortBps = 2400;
    expected.NodeNumber = 1;
    expected.SecurityLevel = 255;
    expected.SecondsLeft = 3600;
    expected.MinutesLeft = 60;
    expected.GraphicsMode = "GR";
    expected.UserRecordNumber = 27;
    EXPECT_EQ(FormatDoorFile(info), FormatDoorFile(expected));
    EXPECT_EQ(info.PortNumber, 0);
    // The file gives no line to talk on: the port stays 0 and is left to the command line.
    EXPECT_TRUE(info.PortFromCommandLine);
    EXPECT_FALSE(info.LineFromFile);
    EXPECT_EQ(info.DoorFileWritten, 1234);
  }
  // Exactly the 22 lines the door needs are enough.
  auto lines = SampleLines();
  lines.resize(22);
  DoorInfo info;
  EXPECT_TRUE(Parse(JoinLines(lines), info).ok);
}

// The alias wins, the real name stands in for an empty alias, and with both empty the file is
// still accepted with an empty name.
TEST(ParseChainFile, NameSpeedAnsiAndTime) {
  for (const auto& [alias, real, name] :
       {std::tuple{"Sparky", "Joe Caller", "Sparky"}, std::tuple{"", "Joe Caller", "Joe Caller"},
        std::tuple{"", "", ""}}) {
    auto lines = SampleLines();
    lines[1] = alias;
    lines[2] = real;
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(lines), info).ok) << name;
    EXPECT_EQ(info.CallerName, name);
  }
  // KB, in either letter case and with blanks around it, stands for a speed of 0. The one speed
  // line fills both the connect and the port speed.
  for (const auto& [speed, bps] : {std::pair{"KB", 0}, std::pair{"kb", 0}, std::pair{" KB ", 0},
                                   std::pair{"38400", 38400}, std::pair{"115200", 115200}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(21, speed), info).ok) << speed;
    EXPECT_EQ(info.ConnectBps, bps) << speed;
    EXPECT_EQ(info.PortBps, bps) << speed;
  }
  for (const auto& [ansi, mode] : {std::pair{"0", "NG"}, std::pair{"1", "GR"}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(14, ansi), info).ok) << ansi;
    EXPECT_EQ(info.GraphicsMode, mode) << ansi;
  }
  // Seconds as WWIV writes them, with a fraction and blanks in front.
  for (const auto& [seconds, left, minutes] :
       {std::tuple{"0", 0, 0}, std::tuple{"   2863.50", 2863, 47}, std::tuple{"-20", 0, 0},
        std::tuple{"99999999999", 2147483647, 65535}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(16, seconds), info).ok) << seconds;
    // The fraction is dropped and minutes are whole: 2863.50 gives 2863 seconds and 2863 / 60 = 47
    // minutes. A negative time becomes 0, and a huge one stops at the largest value each field can
    // hold, 2147483647 seconds and 65535 minutes.
    EXPECT_EQ(info.SecondsLeft, left) << seconds;
    EXPECT_EQ(info.MinutesLeft, minutes) << seconds;
  }
}

TEST(ParseChainFile, WwivFivesLayoutHasTheSpeedOnLineTwentyAndTheBoardsNameOnTwentyTwo) {
  // The file as WWIV 5.9 writes it.
  DoorInfo wwiv;
  const auto read = Parse(testing::WwivChainFile(), wwiv, "chain.txt");
  ASSERT_TRUE(read.ok) << read.reason;
  EXPECT_EQ(wwiv.CallerName, "ADA LOVELACE");
  EXPECT_EQ(wwiv.ConnectBps, 38400);
  EXPECT_EQ(wwiv.PortBps, 38400);
  EXPECT_EQ(wwiv.SecondsLeft, 456);
  // 456 seconds are 7 full minutes; the other 36 seconds are dropped.
  EXPECT_EQ(wwiv.MinutesLeft, 7);
  EXPECT_EQ(wwiv.SecurityLevel, 10);
  EXPECT_EQ(wwiv.GraphicsMode, "GR");
  EXPECT_EQ(wwiv.UserRecordNumber, 2);
  EXPECT_EQ(wwiv.NodeNumber, 1);
  EXPECT_TRUE(wwiv.PortFromCommandLine);

  // Which line is the speed: line 22 a number (the port) puts it on 21, any
  // other line 22 on 20. Each line may carry a stray CR.
  const struct {
    const char* line20;
    const char* line21;
    const char* line22;
    std::int32_t bps;
  } layouts[] = {
      {"BBS.LOG", "2400", "1", 2400},         {"BBS.LOG", "KB", "0", 0},
      {"38400\r", "1", "My WWIV BBS", 38400}, {"KB", "0", "My WWIV BBS", 0},
      {"kb\r", "1\r", "Board\r", 0},          {"19200", "2", "", 19200},
      {"57600", "1", "1st Board", 57600},
  };
  for (const auto& l : layouts) {
    auto lines = SampleLines();
    lines[19] = l.line20;
    lines[20] = l.line21;
    lines[21] = l.line22;
    DoorInfo info;
    // With LF as the line end, a value that ends in CR makes just that line end in CR LF, which
    // gives files with mixed line ends.
    const auto result = Parse(JoinLines(lines, "\n"), info);
    ASSERT_TRUE(result.ok) << l.line22 << ": " << result.reason;
    EXPECT_EQ(info.ConnectBps, l.bps) << l.line22;
  }
  // A CR left at the end of the names is not part of them.
  auto lines = SampleLines();
  lines[1] = "Sparky\r";
  DoorInfo info;
  ASSERT_TRUE(Parse(JoinLines(lines, "\n"), info).ok);
  EXPECT_EQ(info.CallerName, "Sparky");
}

TEST(ParseChainFile, RecognisedByItsNameInAnyLetterCase) {
  for (const char* name : {"CHAIN.TXT", "chain.txt", "Chain.Txt", "/sbbs/node2/chain.TXT"}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(SampleLines()), info, name).ok) << name;
    EXPECT_EQ(info.CallerName, "Sparky") << name;
    EXPECT_EQ(info.NodeNumber, 1) << name;
  }
  // Near misses of the name fall through to the contents, and "27" is not the single digit that
  // marks a DOOR32.SYS, which leaves DOOR.SYS.
  for (const char* other : {"CHAIN.TX", "CHAIN1.TXT", "CHAIN.TXT.bak"}) {
    EXPECT_EQ(DoorFileFormatOf(other, "27\r\n").kind, DoorFileKind::kDoorSys) << other;
  }
}

TEST(ParseChainFile, EveryBrokenFileEndsWithCodeTwoAndSaysWhy) {
  // Each pair holds the bytes and then the middle of the expected reason; the loop at the end adds
  // the quoted file name and the full stop.
  std::vector<std::pair<std::string, std::string>> cases;
  // Covers 0 to 21 lines. Even counts use LF and odd ones CR LF, so both line ends meet the length
  // check.
  for (std::size_t kept = 0; kept < 22; ++kept) {
    std::vector<std::string> lines = SampleLines();
    lines.resize(kept);
    const std::string count = std::to_string(kept) + (kept == 1 ? " line" : " lines");
    cases.emplace_back(JoinLines(lines, kept % 2 == 0 ? "\n" : "\r\n"),
                       "is a CHAIN.TXT with only " + count + ", and the CHAIN.TXT format has 22");
  }
  const struct {
    std::size_t line;
    const char* value;
    const char* why;
  } bad[] = {
      {1, "twenty", "is no number"},
      {9, "wide", "is no number"},
      {10, "", "is no number"},
      {11, "255.5", "is no number"},
      {14, "yes", "is no number"},
      {16, "an hour", "is no number"},
      {16, "1.2.3", "is no number"},
      {21, "LOCAL", "is neither KB nor a speed"},
      {21, "0", "is neither KB nor a speed"},
      {21, "-2400", "is neither KB nor a speed"},
      {21, "2400 bps", "is neither KB nor a speed"},
      {21, "", "is neither KB nor a speed"},
  };
  for (const auto& b : bad) {
    cases.emplace_back(SampleWith(b.line, b.value), "is not in CHAIN.TXT format: line " +
                                                        std::to_string(b.line) + " \"" + b.value +
                                                        "\" " + b.why);
  }
  // Line 22 no number: the speed is on line 20 and the port on 21, as WWIV 5
  // writes them.
  const struct {
    std::size_t line;
    const char* value;
    const char* why;
  } bad_wwiv5[] = {
      {20, "BBS.LOG", "is neither KB nor a speed"},
      {20, "0", "is neither KB nor a speed"},
      {20, "", "is neither KB nor a speed"},
      {21, "COM1", "is no number"},
  };
  for (const auto& b : bad_wwiv5) {
    // The three lines form a valid layout before one of them is broken, so the reason can only
    // come from that one.
    auto lines = SampleLines();
    lines[19] = "38400";
    lines[20] = "1";
    lines[21] = "Stormy Night BBS";
    lines[b.line - 1] = b.value;
    cases.emplace_back(JoinLines(lines), "is not in CHAIN.TXT format: line " +
                                             std::to_string(b.line) + " \"" + b.value + "\" " +
                                             b.why);
  }
  for (const auto& [bytes, why] : cases) {
    DoorInfo info;
    // A refused file must leave the caller's DoorInfo as it was, and this name would show a
    // partial write.
    info.CallerName = "untouched";
    const auto result = ParseDoorFile(bytes, 0, "chain.txt", info);
    EXPECT_FALSE(result.ok) << why;
    EXPECT_EQ(result.exit_code, 2) << why;
    // The message speaks of DOOR.SYS for this format too; the reason under it names CHAIN.TXT.
    EXPECT_EQ(result.message, "\xfe Error in DOOR.SYS format in \"chain.txt\".") << why;
    EXPECT_EQ(result.reason, "  \"chain.txt\" " + why + ".");
    EXPECT_EQ(info.CallerName, "untouched") << why;
  }
}

}  // namespace
}  // namespace kerblo
