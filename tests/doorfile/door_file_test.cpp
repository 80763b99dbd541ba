// The DOOR.SYS reader and writer on bytes: line ends, numbers, the port digit,
// every kind of bad file, and the way the writer's output reads back.
#include "doorfile/door_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorfile/door_info.h"
#include "support/door_file_check.h"

namespace kerblo {
namespace {

using testing::JoinLines;

// A typical file a BBS writes, line by line (hand-written, not by the writer).
std::vector<std::string> SampleLines() {
  return {"COM2:",    "2400",   "8",   "3",          "19200",         "Y",
          "N",        "Y",      "Y",   "Joe Caller", "Smalltown, OH", "555-1212",
          "555-3434", "SECRET", "100", "42",         "09/09/92",      "3540",
          "59",       "GR",     "23",  "N",          "1,2,3",         "2",
          "12/31/99", "117"};
}

// The sample with one line (1-based) replaced.
std::string SampleWith(int line, const std::string& value) {
  auto lines = SampleLines();
  lines[line - 1] = value;
  return JoinLines(lines);
}

DoorFileResult Parse(std::string_view bytes, DoorInfo& info, std::int64_t file_written = 0) {
  return ParseDoorFile(bytes, file_written, "DOOR.SYS", info);
}

TEST(ParseDoorFile, ReadsEveryFieldOfATypicalFile) {
  DoorInfo info;
  const auto result = Parse(JoinLines(SampleLines()), info, 86398);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(info.PortNumber, 2);
  EXPECT_EQ(info.PortText, "COM2:");
  EXPECT_EQ(info.ConnectBps, 2400);
  EXPECT_EQ(info.DataBits, 8);
  EXPECT_EQ(info.NodeNumber, 3);
  EXPECT_EQ(info.PortBps, 19200);
  EXPECT_EQ(info.ScreenDisplay, "Y");
  EXPECT_EQ(info.PrinterToggle, "N");
  EXPECT_EQ(info.PageBell, "Y");
  EXPECT_EQ(info.CallerAlarm, "Y");
  EXPECT_EQ(info.CallerName, "Joe Caller");
  EXPECT_EQ(info.CallingFrom, "Smalltown, OH");
  EXPECT_EQ(info.HomePhone, "555-1212");
  EXPECT_EQ(info.WorkPhone, "555-3434");
  EXPECT_EQ(info.Password, "SECRET");
  EXPECT_EQ(info.SecurityLevel, 100);
  EXPECT_EQ(info.TimesOn, 42);
  EXPECT_EQ(info.LastCallDate, "09/09/92");
  EXPECT_EQ(info.SecondsLeft, 3540);
  EXPECT_EQ(info.MinutesLeft, 59);
  EXPECT_EQ(info.GraphicsMode, "GR");
  EXPECT_EQ(info.PageLength, 23);
  EXPECT_EQ(info.ExpertMode, "N");
  EXPECT_EQ(info.Conferences, "1,2,3");
  EXPECT_EQ(info.LastConference, 2);
  EXPECT_EQ(info.ExpirationDate, "12/31/99");
  EXPECT_EQ(info.UserRecordNumber, 117);
  EXPECT_EQ(info.DoorFileWritten, 86398);
}

// The sample followed by the lines after the 26th that the long layouts add.
std::vector<std::string> LongLayout(std::size_t lines) {
  auto all = SampleLines();
  while (all.size() < lines) all.push_back(all.size() % 2 == 0 ? "not a number" : "$$$");
  return all;
}

TEST(ParseDoorFile, LineEnds) {
  // CR LF and CR alone end lines; a file with no CR at all ends its lines at LF,
  // in the 26-line layout and in the 31- and 52-line ones Unix boards write.
  const struct {
    const char* what;
    std::size_t lines;
    const char* end;
  } cases[] = {
      {"CR LF", 26, "\r\n"}, {"CR", 26, "\r"},           {"CR LF, 52 lines", 52, "\r\n"},
      {"LF", 26, "\n"},      {"LF, 31 lines", 31, "\n"}, {"LF, 52 lines", 52, "\n"},
  };
  for (const auto& c : cases) {
    DoorInfo info;
    const auto result = Parse(JoinLines(LongLayout(c.lines), c.end), info);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.message;
    EXPECT_EQ(info.PortNumber, 2) << c.what;
    EXPECT_EQ(info.ConnectBps, 2400) << c.what;
    EXPECT_EQ(info.CallerName, "Joe Caller") << c.what;
    EXPECT_EQ(info.SecondsLeft, 3540) << c.what;
    EXPECT_EQ(info.GraphicsMode, "GR") << c.what;
    EXPECT_EQ(info.UserRecordNumber, 117) << c.what;
  }

  // The LF-only file reads field for field as the same file with CR LF.
  DoorInfo lf_only, cr_lf;
  ASSERT_TRUE(Parse(JoinLines(SampleLines(), "\n"), lf_only).ok);
  ASSERT_TRUE(Parse(JoinLines(SampleLines()), cr_lf).ok);
  EXPECT_EQ(FormatDoorFile(lf_only), FormatDoorFile(cr_lf));

  // One CR anywhere and the CR rule holds for the whole file: its LFs are ordinary
  // characters, so line 1 runs on to that CR at the end of the last line.
  auto lines = SampleLines();
  lines[25] = "117\r";
  const std::string one_cr = JoinLines(lines, "\n");
  DoorInfo cr_rule;
  ASSERT_TRUE(Parse(one_cr, cr_rule).ok);
  EXPECT_EQ(cr_rule.PortText, one_cr.substr(0, one_cr.find('\r')));
  EXPECT_EQ(cr_rule.PortNumber, 2);
  EXPECT_EQ(cr_rule.ConnectBps, 0);
  EXPECT_EQ(cr_rule.CallerName, "");

  // An LF-only file whose lines are still no DOOR.SYS lines is refused as before.
  DoorInfo refused;
  refused.CallerName = "untouched";
  const auto bad = Parse(JoinLines({"COM1:", "fast", "8"}, "\n"), refused);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.message, "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".");
  EXPECT_EQ(refused.CallerName, "untouched");
  DoorInfo no_port;
  EXPECT_EQ(Parse("COMX:\n2400\n", no_port).exit_code, 3);

  // An LF inside a line of a CR file is kept in its text; CR CR LF is a line and
  // an empty line.
  DoorInfo mixed;
  lines = SampleLines();
  lines[9] = "Joe\nCaller";
  ASSERT_TRUE(Parse(JoinLines(lines), mixed).ok);
  EXPECT_EQ(mixed.CallerName, "Joe\nCaller");
  DoorInfo doubled;
  ASSERT_TRUE(Parse("COM1:\r\r\n", doubled).ok);
  EXPECT_EQ(doubled.PortText, "COM1:");

  // An end mark ends an LF-only file as it ends any other; a CR after it does
  // not count.
  DoorInfo marked;
  ASSERT_TRUE(Parse("COM3:\n2400\n\x1a\r\n", marked).ok);
  EXPECT_EQ(marked.PortNumber, 3);
  EXPECT_EQ(marked.ConnectBps, 2400);
}

TEST(ParseDoorFile, ReadsNumbers) {
  const struct {
    const char* line18;  // SecondsLeft, a 32-bit field
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"3540", true, 3540},
      {"  3540", true, 3540},
      {"\t3540", true, 3540},
      {"3540 seconds", true, 3540},
      {"3540seconds", false, 0},
      {"+42", true, 42},
      {"-42", true, -42},
      {"-0", true, 0},
      {"0000000000000000000012", true, 12},
      {"$1F", true, 31},
      {"$ff", true, 255},
      {"$7FFFFFFF", true, 2147483647},
      {"$80000000", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, -2147483647 - 1},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"$G", false, 0},
      {"-$1F", false, 0},
      {"1.5", false, 0},
      {"12,000", false, 0},
      {"0x1F", false, 0},
      {"\xb2"
       "5",
       false, 0},
  };
  for (const auto& c : cases) {
    DoorInfo info;
    const auto result = Parse(SampleWith(18, c.line18), info);
    EXPECT_EQ(result.ok, c.ok) << '"' << c.line18 << '"';
    if (c.ok) {
      EXPECT_EQ(info.SecondsLeft, c.value) << c.line18;
    } else {
      EXPECT_EQ(result.exit_code, 2) << c.line18;
    }
  }
}

TEST(ParseDoorFile, SixteenBitFieldsKeepTheLowSixteenBits) {
  const struct {
    const char* line21;  // PageLength
    std::uint16_t value;
  } cases[] = {{"24", 24},    {"65535", 65535}, {"65536", 0},   {"70000", 4464},
               {"-1", 65535}, {"$FFFF", 65535}, {"$10018", 24}, {"-2147483648", 0}};
  for (const auto& c : cases) {
    DoorInfo info;
    ASSERT_TRUE(Parse(SampleWith(21, c.line21), info).ok) << c.line21;
    EXPECT_EQ(info.PageLength, c.value) << c.line21;
  }
}

TEST(ParseDoorFile, ABlankNumberLineTakesTheNextNumber) {
  // Line 2 and 3 blank: ConnectBps is the 2400 on line 4, and every later field
  // reads one line further on.
  DoorInfo info;
  ASSERT_TRUE(Parse("COM1:\r\n\r\n   \r\n2400\r\n8\r\n", info).ok);
  EXPECT_EQ(info.ConnectBps, 2400);
  EXPECT_EQ(info.DataBits, 8);
  EXPECT_EQ(info.NodeNumber, 0);

  // Line 19 empty: its number would come from line 20, where "GR" is no number.
  DoorInfo refused;
  const auto result = Parse(SampleWith(19, ""), refused);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.exit_code, 2);
}

TEST(ParseDoorFile, EndsEarlyWithEmptyTextsAndZeros) {
  DoorInfo info;
  ASSERT_TRUE(Parse("COM1:\r\n", info).ok);
  EXPECT_EQ(info.PortNumber, 1);
  EXPECT_EQ(info.CallerName, "");
  EXPECT_EQ(info.SecondsLeft, 0);
  EXPECT_EQ(info.UserRecordNumber, 0);

  // Byte 26 ends the file wherever it stands.
  auto lines = SampleLines();
  lines[9] =
      "Joe\x1a"
      "Caller";
  DoorInfo marked;
  ASSERT_TRUE(Parse(JoinLines(lines), marked).ok);
  EXPECT_EQ(marked.CallerName, "Joe");
  EXPECT_EQ(marked.CallingFrom, "");
  EXPECT_EQ(marked.SecurityLevel, 0);
}

TEST(ParseDoorFile, LinesAfterTheTwentySixthAreIgnored) {
  auto lines = SampleLines();
  for (const char* extra : {"not a number", "$$$", "", "COM9:", "-99999999999"}) {
    lines.push_back(extra);
  }
  DoorInfo info;
  ASSERT_TRUE(Parse(JoinLines(lines), info).ok);
  EXPECT_EQ(info.UserRecordNumber, 117);
  EXPECT_EQ(info.PortNumber, 2);
}

TEST(ParseDoorFile, TextsAreKeptExactlyAndCutAt255) {
  auto lines = SampleLines();
  lines[19] = "GR ";
  lines[9] = "  jOE caller  ";
  lines[10] = std::string(300, 'x') + "END";
  DoorInfo info;
  ASSERT_TRUE(Parse(JoinLines(lines), info).ok);
  EXPECT_EQ(info.GraphicsMode, "GR ");
  EXPECT_EQ(info.CallerName, "  jOE caller  ");
  EXPECT_EQ(info.CallingFrom, std::string(255, 'x'));
  EXPECT_EQ(info.HomePhone, "555-1212");  // the rest of the long line was passed over
}

TEST(ParseDoorFile, PortComesFromTheFourthCharacter) {
  const struct {
    const char* line1;
    int port;  // -1: refused with exit code 3
  } cases[] = {{"COM1:", 1}, {"COM4:", 4},   {"COM0:", 0},  {"COM12:", 1},
               {"COM9", 9},  {"XYZ5", 5},    {"COMX:", -1}, {"COM", -1},
               {"", -1},     {" COM1:", -1}, {"COM-1", -1}, {"COM\xb1:", -1}};
  for (const auto& c : cases) {
    DoorInfo info;
    const auto result = Parse(SampleWith(1, c.line1), info);
    if (c.port < 0) {
      EXPECT_FALSE(result.ok) << c.line1;
      EXPECT_EQ(result.exit_code, 3) << c.line1;
    } else {
      ASSERT_TRUE(result.ok) << c.line1;
      EXPECT_EQ(info.PortNumber, c.port) << c.line1;
      // Port 0 means no serial port: local mode, whatever line 2 said.
      EXPECT_EQ(info.ConnectBps, c.port == 0 ? 0 : 2400) << c.line1;
    }
  }
}

TEST(ParseDoorFile, EveryBadFileGetsItsMessageAndCode) {
  // The start of a program file: with a CR in it, its second line reads as junk.
  constexpr char kProgramStart[] =
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\r\x03\0\x3e\0\x01\0\0\0\x40\x10\0";
  const std::string program_file(kProgramStart, sizeof kProgramStart - 1);
  // Bytes with no CR are all line 1; its fourth character is no digit.
  std::string no_line_end;
  for (int i = 128; i < 256; ++i) no_line_end += static_cast<char>(i);
  const struct {
    const char* what;
    std::string bytes;
    int exit_code;
    const char* message;
    int color;
  } cases[] = {
      {"empty", "", 3, "\xfe Error determining Comport from \"DOOR.SYS\".", -1},
      {"only blanks", "\r\n\r\n  \r\n", 3, "\xfe Error determining Comport from \"DOOR.SYS\".", -1},
      {"program file", program_file, 2, "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".", -1},
      {"binary, no line end", no_line_end, 3, "\xfe Error determining Comport from \"DOOR.SYS\".",
       -1},
      {"one long line of letters", std::string(100000, 'A'), 3,
       "\xfe Error determining Comport from \"DOOR.SYS\".", -1},
      {"number out of range", SampleWith(2, "4294967296"), 2,
       "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".", -1},
      {"text where a number belongs", SampleWith(15, "high"), 2,
       "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".", -1},
      {"bad number and bad port", SampleWith(1, "COMX:").replace(7, 4, "fast"), 2,
       "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".", -1},
  };
  for (const auto& c : cases) {
    DoorInfo info;
    info.CallerName = "untouched";
    const auto result = Parse(c.bytes, info);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    EXPECT_EQ(result.message_color, c.color) << c.what;
    EXPECT_EQ(info.CallerName, "untouched") << c.what;  // a failed read fills nothing
  }

  // A 100,000-character line is accepted like any other when it names a port.
  DoorInfo long_line;
  ASSERT_TRUE(Parse("COM3:" + std::string(100000, 'z') + "\r\n2400\r\n", long_line).ok);
  EXPECT_EQ(long_line.PortText.size(), 255u);
  EXPECT_EQ(long_line.ConnectBps, 2400);
}

TEST(ParseDoorFile, MessagesQuoteThePathExactly) {
  DoorInfo info;
  const std::string path = "C:\\BBS\\my door \"1\".sys";
  EXPECT_EQ(ParseDoorFile("", 0, path, info).message,
            "\xfe Error determining Comport from \"" + path + "\".");
  EXPECT_EQ(ParseDoorFile(SampleWith(2, "x"), 0, path, info).message,
            "\xfe Error in DOOR.SYS format in \"" + path + "\".");
}

// What the writer gives for the launcher's defaults, written out by hand.
TEST(FormatDoorFile, WritesTheLauncherDefaults) {
  EXPECT_EQ(FormatDoorFile(LauncherDefaults("John Smith")),
            "COM0:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nN\r\nN\r\nN\r\nJohn Smith\r\nMy House\r\n"
            "My Phone\r\nMy Bus Phone\r\n\r\n999\r\n1\r\n01/01/80\r\n6000\r\n100\r\nNG\r\n"
            "24\r\nY\r\n1,\r\n1\r\n01/01/99\r\n0\r\n");
  EXPECT_EQ(LauncherDefaults("x").PortNumber, 1);
}

TEST(FormatDoorFile, ReadsBackUnchanged) {
  DoorInfo wide;        // every field away from its default, numbers at their limits
  wide.PortNumber = 7;  // not written: comes back from PortText
  wide.PortText = "COM3:";
  wide.ConnectBps = -2147483647 - 1;
  wide.DataBits = 65535;
  wide.NodeNumber = 0;
  wide.PortBps = 2147483647;
  wide.ScreenDisplay = " leading blank";
  wide.PrinterToggle = "trailing blank ";
  wide.PageBell = "";
  wide.CallerAlarm = "\xb0\xb1\xb2";
  wide.CallerName = "Mary-Ann O'Neil";
  wide.CallingFrom = std::string(255, 'c');
  wide.HomePhone = "line\nfeed";
  wide.WorkPhone = "$12";
  wide.Password = "-5";
  wide.SecurityLevel = 1;
  wide.TimesOn = 32768;
  wide.LastCallDate = "12/31/99";
  wide.SecondsLeft = -5;
  wide.MinutesLeft = 65534;
  wide.GraphicsMode = "GR";
  wide.PageLength = 60;
  wide.ExpertMode = "Y";
  wide.Conferences = "";
  wide.LastConference = 9;
  wide.ExpirationDate = "";
  wide.UserRecordNumber = 4321;
  wide.DoorFileWritten = 1234;

  for (DoorInfo original : {wide, LauncherDefaults("John Smith")}) {
    DoorInfo read;
    ASSERT_TRUE(Parse(FormatDoorFile(original), read, 777).ok) << original.PortText;
    original.PortNumber = static_cast<std::uint16_t>(original.PortText[3] - '0');
    if (original.PortNumber == 0) original.ConnectBps = 0;
    original.DoorFileWritten = 777;
    EXPECT_EQ(FormatDoorFile(read), FormatDoorFile(original));
    EXPECT_EQ(read.PortNumber, original.PortNumber);
    EXPECT_EQ(read.DoorFileWritten, 777);
  }
}

TEST(FormatDoorFile, TextsTheLayoutCannotHoldAreCut) {
  // A CR or end mark would end the line or the file and shift every later line.
  DoorInfo info = LauncherDefaults("John\r\nSmith");
  info.CallingFrom = "Here\x1athere";
  info.HomePhone = std::string(300, '5');
  const std::string text = FormatDoorFile(info);
  DoorInfo read;
  ASSERT_TRUE(Parse(text, read).ok);
  EXPECT_EQ(read.CallerName, "John");
  EXPECT_EQ(read.CallingFrom, "Here");
  EXPECT_EQ(read.HomePhone, std::string(255, '5'));
  EXPECT_EQ(read.WorkPhone, "My Bus Phone");
  EXPECT_EQ(read.SecurityLevel, 999);
}

}  // namespace
}  // namespace kerblo
