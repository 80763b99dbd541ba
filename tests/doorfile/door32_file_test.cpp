// DOOR32.SYS on bytes and on disk: the three kinds of line with both line ends,
// the caller's name, the fields it leaves to the launcher's defaults, every kind
// of bad file, and the check that the descriptor it names is open.
#include "doorfile/door32_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"
#include "platform/inherited_descriptor.h"
#include "support/door_file_check.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::JoinLines;

// Checks how DOOR32.SYS bytes become a DoorInfo, and how bad ones are refused. Most tests take the
// eleven sample lines, replace some, join them and call ParseDoorFile, which looks at the bytes
// alone. The last test writes the file to disk and calls ReadDoorFile, which also gets a check for
// whether the named descriptor is open. Refusals share this one message, whose text says DOOR.SYS;
// what is really wrong stands in the separate reason.
const char kFormatError[] = "\xfe Error in DOOR.SYS format in \"DOOR32.SYS\".";

// A socket door's file for a telnet caller, line by line (hand-written).
std::vector<std::string> SampleLines() {
  // The order is the format: kind of line, descriptor, speed, board, user record number, real
  // name, alias, security level, time left, emulation, node. The tests below change entries by
  // position, so a line added or moved here shifts them all.
  return {"2",  "7", "38400", "Stormy Night BBS", "1234", "Joe Caller", "Sparky", "100",
          "45", "1", "3"};
}

// The line counts from 1 as in the parser's reasons and must be 1 to 11: SampleWith(9, "1.5")
// replaces lines[8], the time left.
std::string SampleWith(int line, const std::string& value) {
  auto lines = SampleLines();
  lines[static_cast<std::size_t>(line - 1)] = value;
  return JoinLines(lines);
}

// The name does not select the format here; the first line of the bytes does. It does appear in
// the messages, so it must match the one in kFormatError.
DoorFileResult Parse(std::string_view bytes, DoorInfo& info, std::int64_t file_written = 0) {
  return ParseDoorFile(bytes, file_written, "DOOR32.SYS", info);
}

TEST(ParseDoor32File, ReadsEveryFieldItGivesAndTheLaunchersDefaultsForTheRest) {
  DoorInfo info;
  const auto result = Parse(JoinLines(SampleLines()), info, 86398);
  ASSERT_TRUE(result.ok) << result.message;

  // Starting from the launcher's defaults and setting just what the file gives shows both halves
  // in one comparison: given fields are read, the others keep their defaults.
  DoorInfo expected = LauncherDefaults("Sparky");
  expected.ConnectBps = 38400;
  expected.PortBps = 38400;
  expected.NodeNumber = 3;
  expected.SecurityLevel = 100;
  expected.SecondsLeft = 45 * 60;
  expected.MinutesLeft = 45;
  expected.GraphicsMode = "GR";
  expected.UserRecordNumber = 1234;
  EXPECT_EQ(FormatDoorFile(info), FormatDoorFile(expected));
  EXPECT_EQ(info.PortNumber, 0);
  EXPECT_EQ(info.DoorFileWritten, 86398);
  EXPECT_TRUE(info.LineFromFile);
  // The line's name is built from the kind and the descriptor: kind 2 with descriptor 7 gives
  // "telnet:7", while kind 1 would give "fd:7".
  EXPECT_EQ(info.LineName, "telnet:7");
  EXPECT_EQ(info.LineDescriptor, 7);
}

TEST(ParseDoor32File, EachKindNamesItsLineWithEitherLineEnd) {
  // The largest int is accepted as descriptor and as speed, because parsing does not ask whether
  // the descriptor is open.
  const struct {
    const char* kind;
    const char* descriptor;
    const char* speed;
    const char* line_name;
    int line_descriptor;
    std::int32_t bps;
  } cases[] = {
      {"0", "0", "0", "", -1, 0},
      // A local caller has no line: whatever the board wrote there means nothing.
      {"0", "5", "19200", "", -1, 0},
      {"1", "3", "2400", "fd:3", 3, 2400},
      {"1", "12", "115200", "fd:12", 12, 115200},
      {"2", "7", "38400", "telnet:7", 7, 38400},
      {"2", "2147483647", "2147483647", "telnet:2147483647", 2147483647, 2147483647},
  };
  // A lone CR ends a line too, so the parser cannot simply split at LF and strip a CR.
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    for (const auto& c : cases) {
      auto lines = SampleLines();
      lines[0] = c.kind;
      lines[1] = c.descriptor;
      lines[2] = c.speed;
      const std::string what = std::string("kind ") + c.kind + " fd " + c.descriptor +
                               (end == "\n"   ? " LF"
                                : end == "\r" ? " CR"
                                              : " CR LF");
      DoorInfo info;
      const auto result = Parse(JoinLines(lines, end), info);
      ASSERT_TRUE(result.ok) << what << ": " << result.message;
      // This holds for a local caller as well: the file has settled that there is no line, shown
      // by the empty name and descriptor -1. It differs from a file that leaves the line to the
      // command line.
      EXPECT_TRUE(info.LineFromFile) << what;
      EXPECT_EQ(info.LineName, c.line_name) << what;
      EXPECT_EQ(info.LineDescriptor, c.line_descriptor) << what;
      EXPECT_EQ(info.ConnectBps, c.bps) << what;
      EXPECT_EQ(info.PortBps, c.bps) << what;
      EXPECT_EQ(info.CallerName, "Sparky") << what;
      EXPECT_EQ(info.NodeNumber, 3) << what;
    }
  }
}

TEST(ParseDoor32File, TheNameIsTheAliasUnlessThereIsNone) {
  // A name longer than 255 characters is cut, not refused: 300 letters come back as 255.
  const struct {
    std::string real_name;
    std::string alias;
    std::string name;
  } cases[] = {
      {"Joe Caller", "Sparky", "Sparky"},
      {"Joe Caller", "", "Joe Caller"},
      {"", "Sparky", "Sparky"},
      {"", "", ""},
      {"Joe Caller", " ", " "},  // a blank alias is still an alias, kept exactly
      {"x", std::string(300, 'a'), std::string(255, 'a')},
  };
  for (const auto& c : cases) {
    auto lines = SampleLines();
    lines[5] = c.real_name;
    lines[6] = c.alias;
    DoorInfo info;
    ASSERT_TRUE(Parse(JoinLines(lines), info).ok) << c.alias;
    EXPECT_EQ(info.CallerName, c.name) << '[' << c.real_name << "] [" << c.alias << ']';
  }
}

TEST(ParseDoor32File, EmulationAndTime) {
  // Emulation 0 is plain text and 1 to 4 all count as graphics; the door keeps no finer
  // distinction in this field.
  for (int emulation = 0; emulation <= 4; ++emulation) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(10, std::to_string(emulation)), info).ok) << emulation;
    EXPECT_EQ(info.GraphicsMode, emulation == 0 ? "NG" : "GR") << emulation;
  }
  // 65535 minutes is the most the field takes, and 65535 * 60 = 3932100 seconds still fits the
  // 32-bit field.
  for (const auto& [minutes, seconds] :
       {std::pair{"0", 0}, std::pair{"1", 60}, std::pair{"65535", 3932100}}) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(9, minutes), info).ok) << minutes;
    EXPECT_EQ(info.SecondsLeft, seconds) << minutes;
    EXPECT_EQ(info.MinutesLeft, seconds / 60) << minutes;
  }
}

TEST(ParseDoor32File, WwivsFileHoldsSecondsOnTheMinutesLine) {
  // WWIV names itself on line 4 and writes the time left in seconds: 480 is
  // eight minutes. Any other board's line 9 is minutes.
  const struct {
    const char* board;
    const char* time;
    std::int32_t seconds;
    std::uint16_t minutes;
  } cases[] = {
      {"WWIV 5.9.0.3512", "480", 480, 8},      {"wwiv 5.7", "125", 125, 2},
      {"WWIV 5.9", "3932160", 3932160, 65535}, {"WWIV 5.9", "99999", 99999, 1666},
      {"WWIVnet Hub", "480", 480 * 60, 480},   {"WWIV", "480", 480 * 60, 480},
      {"My WWIV BBS", "480", 480 * 60, 480},   {"Stormy Night BBS", "480", 480 * 60, 480},
  };
  // A board counts as WWIV when its name starts with that word in either letter case and a version
  // follows; the bare word, a longer word or the word further on does not. For such a board 125
  // seconds give 125 / 60 = 2 minutes, and 3932160 seconds would be 65536 minutes, which stops at
  // 65535. For the others 480 becomes 28800 seconds.
  for (const auto& c : cases) {
    auto lines = SampleLines();
    lines[3] = c.board;
    lines[8] = c.time;
    DoorInfo info;
    const auto result = Parse(JoinLines(lines, "\n"), info);
    ASSERT_TRUE(result.ok) << c.board << ": " << result.reason;
    EXPECT_EQ(info.SecondsLeft, c.seconds) << c.board;
    EXPECT_EQ(info.MinutesLeft, c.minutes) << c.board;
  }
  // WWIV's seconds are still a number.
  auto lines = SampleLines();
  lines[3] = "WWIV 5.9";
  lines[8] = "eight";
  DoorInfo info;
  const auto result = Parse(JoinLines(lines), info);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason,
            "  \"DOOR32.SYS\" is not in DOOR32.SYS format: line 9 \"eight\" is no number of "
            "seconds.");
}

TEST(ParseDoor32File, LinesAfterTheEleventhAndAfterTheEndMarkAreIgnored) {
  auto lines = SampleLines();
  lines.push_back("not a number");
  lines.push_back("");
  DoorInfo longer;
  ASSERT_TRUE(Parse(JoinLines(lines, "\n"), longer).ok);
  EXPECT_EQ(longer.NodeNumber, 3);

  // The last line needs no line end, and blanks around a number are passed over.
  lines = SampleLines();
  lines[7] = " 100\t";
  std::string no_last_end = JoinLines(lines);
  // Takes off the two bytes of the last CR LF, so the node number ends at the end of the file.
  no_last_end.resize(no_last_end.size() - 2);
  DoorInfo last;
  ASSERT_TRUE(Parse(no_last_end, last).ok);
  EXPECT_EQ(last.NodeNumber, 3);
  EXPECT_EQ(last.SecurityLevel, 100);

  DoorInfo marked;
  ASSERT_TRUE(Parse(JoinLines(SampleLines()) + "\x1a" + "garbage", marked).ok);
  // The bytes start with 2, CR, LF, 7, so position 4 lies right after the descriptor. The mark
  // leaves two lines of the eleven, and the file is refused as too short.
  const auto cut = Parse(JoinLines(SampleLines()).insert(4, "\x1a"), marked);
  EXPECT_EQ(cut.exit_code, 2);  // the file ends in line 2
}

TEST(ParseDoor32File, OnlyASingleDigitZeroToTwoMakesADoor32File) {
  EXPECT_TRUE(IsDoor32File("0\r\n"));
  EXPECT_TRUE(IsDoor32File("1\n"));
  EXPECT_TRUE(IsDoor32File("2"));
  // The digit must be followed at once by a line end or the end of the file. A blank on either
  // side, a second digit or an empty first line rules the format out.
  for (const char* not_door32 : {"", "3\r\n", "1 \r\n", " 1\r\n", "12\r\n", "COM1:\r\n", "\r\n1"}) {
    EXPECT_FALSE(IsDoor32File(not_door32)) << not_door32;
  }
  // A door file whose line 1 is "1 " is read as a DOOR.SYS: its port is no digit.
  DoorInfo info;
  // The exit code tells which reader took the file: a bad DOOR32.SYS ends with 2, so 3 shows that
  // it went elsewhere, even under the name DOOR32.SYS.
  EXPECT_EQ(Parse("1 \r\n2400\r\n", info).exit_code, 3);
}

TEST(ParseDoor32File, EveryBadFileEndsWithTheFormatMessage) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t kept = 1; kept < SampleLines().size(); ++kept) {
    std::vector<std::string> lines = SampleLines();
    lines.resize(kept);
    cases.emplace_back("only " + std::to_string(kept) + " lines", JoinLines(lines, "\n"));
  }
  const struct {
    int line;
    const char* value;
  } bad_values[] = {
      {2, "-2"},       {2, "2147483648"}, {2, "seven"},
      {2, ""},         {2, "0"},          {2, "1"},
      {2, "2"},        {2, "7 8"},        {2, "+7"},
      {3, "0"},        {3, "-2400"},      {3, "2147483648"},
      {3, "38400bps"}, {5, "65536"},      {5, "-1"},
      {8, "65536"},    {8, "high"},       {9, "-1"},
      {9, "65536"},    {9, "1.5"},        {10, "5"},
      {10, "-1"},      {10, "ANSI"},      {11, "65536"},
      {11, ""},        {11, "$1"},        {9, "99999999999999999999999"},
  };
  // The sample is a telnet file, which is why descriptors 0 to 2 and speed 0 are refused; a local
  // file may hold them. Values one past a field's range, such as 65536 or 2147483648, must be
  // refused and not wrapped, and so must one too long for an integer type.
  for (const auto& b : bad_values) {
    cases.emplace_back("line " + std::to_string(b.line) + " [" + b.value + "]",
                       SampleWith(b.line, b.value));
  }
  // Descriptors 0 to 2 are the door's own standard descriptors: no serial line
  // either.
  for (const char* fd : {"0", "1", "2"}) {
    auto lines = SampleLines();
    lines[0] = "1";
    lines[1] = fd;
    cases.emplace_back(std::string("serial line on descriptor ") + fd, JoinLines(lines));
  }
  // On a line, -1 means that no connection is named. A local file has no use for that meaning, and
  // there it is refused, although another descriptor is accepted and ignored.
  auto local = SampleLines();
  local[0] = "0";
  local[1] = "-1";
  cases.emplace_back("local with descriptor -1", JoinLines(local));

  for (const auto& [what, bytes] : cases) {
    DoorInfo info;
    // The parser must not touch the caller's DoorInfo before the whole file has proved good; this
    // name would show it.
    info.CallerName = "untouched";
    const auto result = Parse(bytes, info);
    EXPECT_FALSE(result.ok) << what;
    EXPECT_EQ(result.exit_code, 2) << what;
    EXPECT_EQ(result.message, kFormatError) << what;
    EXPECT_EQ(result.message_color, -1) << what;
    EXPECT_EQ(info.CallerName, "untouched") << what;
    // The reason below it calls the file what it is.
    EXPECT_TRUE(result.reason.starts_with("  \"DOOR32.SYS\" is ")) << what << ": " << result.reason;
    EXPECT_NE(result.reason.find(" DOOR32.SYS "), std::string::npos)
        << what << ": " << result.reason;
  }
}

TEST(ParseDoor32File, TheReasonNamesTheLineAndWhatIsWrongWithIt) {
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {JoinLines({"2", "7", "38400"}),
       "is a DOOR32.SYS with only 3 lines, and the DOOR32.SYS "
       "format has 11"},
      {SampleWith(2, "1"),
       "is not in DOOR32.SYS format: line 2 \"1\" is no descriptor the board "
       "left open (3 or more, or -1 for none)"},
      {SampleWith(3, "0"),
       "is not in DOOR32.SYS format: line 3 \"0\" is no speed above 0 for a "
       "caller on a line"},
      {SampleWith(9, "-1"),
       "is not in DOOR32.SYS format: line 9 \"-1\" is no number of minutes "
       "from 0 to 65535"},
      {SampleWith(10, "ANSI"),
       "is not in DOOR32.SYS format: line 10 \"ANSI\" is no emulation "
       "from 0 to 4"},
  };
  for (const auto& c : cases) {
    DoorInfo info;
    // The reason quotes the path just as it was passed in, directory and letter case included,
    // while the format's name is in capitals.
    const auto result = ParseDoorFile(c.bytes, 0, "node1/door32.sys", info);
    EXPECT_EQ(result.exit_code, 2) << c.why;
    EXPECT_EQ(result.reason, std::string("  \"node1/door32.sys\" ") + c.why + ".");
  }
}

TEST(ParseDoor32File, ADescriptorOfMinusOneNamesNoConnection) {
  // The line is then the command line's port, and everything else the file's.
  for (const char* kind : {"1", "2"}) {
    for (const std::string end : {"\r\n", "\n"}) {
      auto lines = SampleLines();
      lines[0] = kind;
      lines[1] = "-1";
      lines[2] = "115200";
      DoorInfo info;
      const auto result = Parse(JoinLines(lines, end), info);
      ASSERT_TRUE(result.ok) << kind << ": " << result.reason;
      // These two flags are the opposite of what a file with a real descriptor gives. Code that
      // picks the line has to tell this case from a local caller, whose descriptor is also -1 and
      // whose name is also empty.
      EXPECT_FALSE(info.LineFromFile) << kind;
      EXPECT_TRUE(info.PortFromCommandLine) << kind;
      EXPECT_EQ(info.LineName, "") << kind;
      EXPECT_EQ(info.LineDescriptor, -1) << kind;
      EXPECT_EQ(info.PortNumber, 0) << kind;
      EXPECT_EQ(info.ConnectBps, 115200) << kind;
      EXPECT_EQ(info.CallerName, "Sparky") << kind;
      EXPECT_EQ(info.NodeNumber, 3) << kind;
      EXPECT_EQ(info.SecondsLeft, 45 * 60) << kind;
      EXPECT_EQ(info.GraphicsMode, "GR") << kind;
    }
  }
  // A caller on a line still came in at some speed.
  auto lines = SampleLines();
  // The speed rule depends on the kind, not on the descriptor: kind 2 with -1 still needs a speed
  // above 0.
  lines[1] = "-1";
  lines[2] = "0";
  DoorInfo info;
  EXPECT_EQ(Parse(JoinLines(lines), info).exit_code, 2);
  // A file that names its descriptor is read as before.
  ASSERT_TRUE(Parse(JoinLines(SampleLines()), info).ok);
  EXPECT_FALSE(info.PortFromCommandLine);
}

TEST(ReadDoor32File, TheNamedDescriptorMustBeOpen) {
  testing::ScratchDir dir;
  // A pipe supplies one number known to be open and one known to be closed. Both must be 3 or
  // more, as the format refuses lower ones; that holds as long as the standard descriptors are
  // open when the test runs.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int open_fd = pipe_fds[0];
  // The system hands out the lowest free number, so a file opened later can take this one. The
  // closed cases therefore count on the door file being closed again by the time its descriptor is
  // checked.
  const int closed_fd = pipe_fds[1];
  ASSERT_EQ(close(closed_fd), 0);
  EXPECT_TRUE(DescriptorIsOpen(open_fd));
  EXPECT_FALSE(DescriptorIsOpen(closed_fd));
  EXPECT_FALSE(DescriptorIsOpen(-1));

  const auto file_for = [&](const char* kind, int fd) {
    auto lines = SampleLines();
    lines[0] = kind;
    lines[1] = std::to_string(fd);
    return JoinLines(lines, "\n");
  };
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"serial line open", file_for("1", open_fd), true},
      {"telnet line open", file_for("2", open_fd), true},
      {"serial line closed", file_for("1", closed_fd), false},
      {"telnet line closed", file_for("2", closed_fd), false},
      // A local caller's descriptor is never looked at.
      {"local", file_for("0", closed_fd), true},
  };
  for (const auto& c : cases) {
    // Each case writes the same file name again, so one path serves them all.
    dir.Put("DOOR32.SYS", c.bytes);
    DoorInfo info;
    info.CallerName = "untouched";
    const std::string path = dir.File("DOOR32.SYS");
    ShareState share;
    // The open check is passed in as a function, which keeps the parser itself free of system
    // calls on descriptors.
    const auto result = ReadDoorFile(path, info, share, DescriptorIsOpen);
    EXPECT_EQ(result.ok, c.ok) << c.what << ": " << result.message;
    if (c.ok) {
      EXPECT_EQ(info.CallerName, "Sparky") << c.what;
    } else {
      // A well-formed file with a closed descriptor ends like a malformed one: same code, same
      // message, and the caller's DoorInfo unchanged.
      EXPECT_EQ(result.exit_code, 2) << c.what;
      EXPECT_EQ(result.message, "\xfe Error in DOOR.SYS format in \"" + path + "\".") << c.what;
      EXPECT_EQ(info.CallerName, "untouched") << c.what;
    }
  }
  // The read end has to stay open until here, because the open cases are checked against it.
  close(open_fd);
}

}  // namespace
}  // namespace kerblo
