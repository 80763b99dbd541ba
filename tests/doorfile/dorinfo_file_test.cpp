// DORINFOn.DEF on bytes: the caller's name, speed, ANSI, time and node, the
// local caller, every kind of broken file, and the file recognised by its name.
#include "doorfile/dorinfo_file.h"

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

// A board's DORINFO1.DEF for a caller on COM2 at 19200 bps (hand-written).
std::vector<std::string> SampleLines() {
  // The tests change these lines by position: 4 is the port, 5 the speed, 7 and 8 the caller's
  // first and last name, 9 the place, 10 graphics, 11 the security level, 12 the minutes left and
  // 13 a number that may be absent.
  return {"Stormy Night BBS",
          "Sam",
          "Sysop",
          "COM2",
          "19200 BAUD,N,8,1",
          "0",
          "Joe",
          "Caller",
          "Smalltown",
          "1",
          "100",
          "45",
          "-1"};
}

// The line counts from 1, as in the parser's messages, so it must be 1 to 13; SampleWith(5, "0")
// replaces "19200 BAUD,N,8,1".
std::string SampleWith(std::size_t line, const std::string& value) {
  auto lines = SampleLines();
  lines[line - 1] = value;
  return JoinLines(lines);
}

// Goes through ParseDoorFile, not the DORINFO parser itself, so each test also covers recognising
// the format from the name. The 4321 is the file time that the first test expects back in
// DoorFileWritten.
DoorFileResult Parse(std::string_view bytes, DoorInfo& info, const char* name = "DORINFO1.DEF") {
  return ParseDoorFile(bytes, 4321, name, info);
}

TEST(ParseDorinfoFile, ReadsTheFieldsTheDoorUsesAndTheLaunchersDefaultsForTheRest) {
  for (const std::string end : {"\r\n", "\n"}) {
    DoorInfo info;
    const auto result = Parse(JoinLines(SampleLines(), end), info);
    ASSERT_TRUE(result.ok) << result.reason;

    // Starting from the launcher's defaults makes the comparison cover fields that DORINFO has no
    // line for, such as the phone numbers.
    DoorInfo expected = LauncherDefaults("Joe Caller");
    // The sample says COM2, but the port is not taken from the file: PortText names port 0 and
    // PortFromCommandLine is set.
    expected.PortText = "COM0:";
    expected.ConnectBps = 19200;
    expected.PortBps = 19200;
    expected.NodeNumber = 1;
    expected.CallingFrom = "Smalltown";
    expected.SecurityLevel = 100;
    expected.MinutesLeft = 45;
    expected.SecondsLeft = 45 * 60;
    expected.GraphicsMode = "GR";
    // Comparing the written DOOR.SYS texts checks its 26 lines at once. The members tested after
    // this have no line of their own there, so they need separate checks.
    EXPECT_EQ(FormatDoorFile(info), FormatDoorFile(expected));
    EXPECT_EQ(info.PortNumber, 0);
    EXPECT_TRUE(info.PortFromCommandLine);
    EXPECT_FALSE(info.LineFromFile);
    EXPECT_EQ(info.DoorFileWritten, 4321);
  }
}

TEST(ParseDorinfoFile, TheNameLeavesOutAnEmptyOrNlnLastName) {
  // Both parts are trimmed before they are compared or joined, so "Ada" and " Ada " give one
  // "Ada". The comparisons are case-sensitive: "ada" and "nln" stay as last names.
  const struct {
    const char* first;
    const char* last;
    const char* name;
  } cases[] = {
      {"Joe", "Caller", "Joe Caller"}, {"Sparky", "", "Sparky"},
      {"Sparky", "NLN", "Sparky"},     {" Joe ", " Caller ", "Joe Caller"},
      {"", "Caller", "Caller"},        {"", "", ""},
      {"Sparky", "nln", "Sparky nln"},  // only the board's own mark stands for no name
      {"AdaL", "AdaL", "AdaL"},         // one user name written on both lines
      {"Ada", " Ada ", "Ada"},         {"Ada", "ada", "Ada ada"},
  };
  for (const auto& c : cases) {
    auto lines = SampleLines();
    lines[6] = c.first;
    lines[7] = c.last;
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(lines), info).ok) << c.first << "/" << c.last;
    EXPECT_EQ(info.CallerName, c.name) << c.first << "/" << c.last;
  }
  auto lines = SampleLines();
  lines[6] = std::string(200, 'a');
  lines[7] = std::string(200, 'b');
  DoorInfo info;
  ASSERT_TRUE(Parse(JoinLines(lines), info).ok);
  // The joined name is cut at 255 characters, not each part: 200 from the first name, one blank
  // and 54 from the last make 255.
  EXPECT_EQ(info.CallerName, std::string(200, 'a') + " " + std::string(54, 'b'));
}

TEST(ParseDorinfoFile, SpeedLocalCallerAnsiAndTime) {
  const struct {
    const char* port;
    const char* baud;
    std::int32_t bps;
  } speeds[] = {
      {"COM1", "2400 BAUD,N,8,1", 2400},
      {"COM1", "38400 baud,E,7,1", 38400},
      {"COM1", "  9600  BAUD-R,N,8,1", 9600},
      {"COM0", "0 BAUD,N,8,1", 0},
      {"COM0", "38400 BAUD,N,8,1", 0},
      {"com0:", "19200 BAUD,N,8,1", 0},
      {"0", "19200 BAUD,N,8,1", 0},
      // The speed alone, as some boards write it.
      {"COM1", "57600", 57600},
      {"COM1", " 2400 ", 2400},
      {"COM0", "0", 0},
      {"COM0", "57600", 0},
  };
  for (const auto& s : speeds) {
    auto lines = SampleLines();
    lines[3] = s.port;
    lines[4] = s.baud;
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(lines), info).ok) << s.port << " " << s.baud;
    EXPECT_EQ(info.ConnectBps, s.bps) << s.port << " " << s.baud;
    EXPECT_EQ(info.PortBps, s.bps) << s.port << " " << s.baud;
  }
  // Only 0 turns graphics off; the other numbers tried here, -1 included, give GR.
  for (const auto& [graphics, mode] :
       {std::pair{"0", "NG"}, std::pair{"1", "GR"}, std::pair{"2", "GR"}, std::pair{"-1", "GR"}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(10, graphics), info).ok) << graphics;
    EXPECT_EQ(info.GraphicsMode, mode) << graphics;
  }
  // Seconds are the minutes times 60 and may be negative, while MinutesLeft is held within 0 to
  // 65535. So -5 gives -300 seconds and 0 minutes, and 70000 gives 4200000 seconds and 65535
  // minutes. A DOOR.SYS number field would instead keep the low 16 bits of 70000, which is 4464.
  for (const auto& [minutes, seconds, left] :
       {std::tuple{"0", 0, 0}, std::tuple{"546", 32760, 546}, std::tuple{"-5", -300, 0},
        std::tuple{"70000", 4200000, 65535}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(12, minutes), info).ok) << minutes;
    EXPECT_EQ(info.SecondsLeft, seconds) << minutes;
    EXPECT_EQ(info.MinutesLeft, left) << minutes;
  }
}

TEST(ParseDorinfoFile, TwelveLinesAreAFileAndTheThirteenthIsReadWhenThere) {
  // WWIV's file: twelve lines, CR LF.
  DoorInfo wwiv;
  const auto read = Parse(testing::WwivDorinfoFile(), wwiv);
  ASSERT_TRUE(read.ok) << read.reason;
  EXPECT_EQ(wwiv.CallerName, "ADA LOVELACE");
  EXPECT_EQ(wwiv.ConnectBps, 38400);
  EXPECT_EQ(wwiv.SecurityLevel, 10);
  EXPECT_EQ(wwiv.MinutesLeft, 8);
  EXPECT_EQ(wwiv.GraphicsMode, "GR");
  // The sample's own twelve, with and without a 13th line, a blank one included.
  for (const auto& [thirteenth, ok] :
       {std::pair<const char*, bool>{nullptr, true}, std::pair<const char*, bool>{"", true},
        std::pair<const char*, bool>{"  ", true}, std::pair<const char*, bool>{"-1", true},
        std::pair<const char*, bool>{"yes", false}}) {
    auto lines = SampleLines();
    // A null pointer takes the 13th line away, whereas "" leaves it in place but blank. Both are
    // accepted; text that is no number is not.
    if (thirteenth == nullptr) {
      lines.resize(12);
    } else {
      lines[12] = thirteenth;
    }
    DoorInfo info;
    const auto result = Parse(JoinLines(lines, "\n"), info);
    EXPECT_EQ(result.ok, ok) << (thirteenth == nullptr ? "(none)" : thirteenth) << result.reason;
    if (ok) {
      EXPECT_EQ(info.CallerName, "Joe Caller");
    }
  }
}

TEST(ParseDorinfoFile, TheNodeIsTheOneItsNameGives) {
  // The character after DORINFO gives the node: 1 to 9 stand for themselves, 0 for 10, and the
  // letters go on from A as 11 to Z as 36, in either case.
  const struct {
    const char* name;
    int node;
  } cases[] = {{"DORINFO1.DEF", 1},  {"dorinfo7.def", 7},  {"DORINFO0.DEF", 10},
               {"DORINFOA.DEF", 11}, {"dorinfoz.Def", 36}, {"/bbs/node3/DORINFO3.DEF", 3}};
  for (const auto& c : cases) {
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(SampleLines()), info, c.name).ok) << c.name;
    EXPECT_EQ(info.NodeNumber, c.node) << c.name;
  }
  // Other names are no DORINFO: this one reads as a DOOR.SYS, whose line 2 is the
  // number the sysop's first name is not.
  for (const char* other : {"DORINFO.DEF", "DORINFO12.DEF", "DORINFO$.DEF", "DORINFO1.TXT"}) {
    EXPECT_EQ(DoorFileFormatOf(other, "").kind, DoorFileKind::kDoorSys) << other;
    DoorInfo info;
    const auto result = Parse(JoinLines(SampleLines()), info, other);
    EXPECT_EQ(result.exit_code, 2) << other;
    EXPECT_EQ(result.reason, std::string("  \"") + other +
                                 "\" is not in DOOR.SYS format: line 2 holds \"Sam\" where a "
                                 "number belongs.");
  }
}

TEST(ParseDorinfoFile, EveryBrokenFileEndsWithCodeTwoAndSaysWhy) {
  // Each pair holds the file's bytes and the part of the reason that stands between the quoted
  // path and the final full stop.
  std::vector<std::pair<std::string, std::string>> cases;
  // Runs from an empty file to eleven lines, one short of the twelve required. Even counts use LF
  // and odd ones CR LF, so both line ends meet the shortage message.
  for (std::size_t kept = 0; kept < 12; ++kept) {
    std::vector<std::string> lines = SampleLines();
    lines.resize(kept);
    const std::string count = std::to_string(kept) + (kept == 1 ? " line" : " lines");
    cases.emplace_back(JoinLines(lines, kept % 2 == 0 ? "\n" : "\r\n"),
                       "is a DORINFO file with only " + count + ", and the DORINFO format has 12");
  }
  const struct {
    std::size_t line;
    const char* value;
    const char* why;
  } bad[] = {
      {5, "19200BAUD,N,8,1", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "BAUD 19200", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "fast BAUD", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "99999999999 BAUD", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "99999999999", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "19200 bps", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "-19200", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "", "is not \"<bps> BAUD,...\" nor a speed"},
      {5, "0 BAUD,N,8,1", "gives no speed for a caller on a line"},
      {5, "0", "gives no speed for a caller on a line"},
      {10, "ANSI", "is no number"},
      {11, "high", "is no number"},
      {11, "", "is no number"},
      {12, "45 min", "is no number"},
      {12, "99999999", "is more minutes than the door can count"},
      {13, "yes", "is no number"},
  };
  for (const auto& b : bad) {
    cases.emplace_back(SampleWith(b.line, b.value), "is not in DORINFO format: line " +
                                                        std::to_string(b.line) + " \"" + b.value +
                                                        "\" " + b.why);
  }
  for (const auto& [bytes, why] : cases) {
    DoorInfo info;
    info.CallerName = "untouched";
    const auto result = ParseDoorFile(bytes, 0, "node1/DORINFO1.DEF", info);
    EXPECT_FALSE(result.ok) << why;
    EXPECT_EQ(result.exit_code, 2) << why;
    // The message keeps the DOOR.SYS wording for a DORINFO file too; only the reason names the
    // real format and the line at fault.
    EXPECT_EQ(result.message, "\xfe Error in DOOR.SYS format in \"node1/DORINFO1.DEF\".") << why;
    EXPECT_EQ(result.reason, "  \"node1/DORINFO1.DEF\" " + why + ".");
    // A refused file must leave the caller's DoorInfo as it was, so the parser may not fill in
    // fields before the whole file has been accepted.
    EXPECT_EQ(info.CallerName, "untouched") << why;
  }
}

}  // namespace
}  // namespace kerblo
