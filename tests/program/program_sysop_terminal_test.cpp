// The built kerblo as the sysop's terminal sees it: the start-up lines written at
// the cursor as any command's output is (on a terminal, to a pipe, or to
// standard error with the caller on stdio), the local screen taken over only
// when a visit begins, and the terminal left tidy when the door ends.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "support/captured_stream.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

// Runs the built door inside a pseudo-terminal and checks which bytes reach which stream: the
// terminal, a captured standard output or error, and the caller's line. Starts that end early run
// from tables, with a fresh scratch directory per case, and their text is compared whole. Visits
// add a CallerLine as COM1, and the test moves from prompt to prompt as the caller. A captured
// stream needs a fixed order: start the door, close the test's write end, wait for the exit, then
// read.
constexpr const char* kVersionLines =
    "\nChampionship Kerblo version 1.00\nRelease Date: [1992.09.10]\n";
// Follows kVersionLines only when /? comes without a port. The squares are UTF-8 here, so the C
// locale case cannot reuse this constant and spells the lines out with the CP437 byte 0xFE.
constexpr const char* kLeftOff = "■ Comport left off of command line.\n■ Displaying help.\n";
constexpr const char* kUsage =
    "\n"
    "Usage:    KERBLO [path]filename.ext comport [minutes]\n"
    "\n"
    "Where:    [path]filename.exe - The path and filename for the DOOR.SYS\n"
    "                               format file.\n"
    "          comport            - Number from 1-4, corrosponding to Com1: to Com4:\n"
    "          minutes            - Maximum number of minutes user can be in Door.\n"
    "                               (Optional)\n"
    "\n"
    "Example:  KERBLO C:\\SF\\DOORS.SYS 2 30\n"
    "          This will cause KERBLO to load using the DOOR.SYS file located\n"
    "          in the SF directory.  KERBLO will use Com2:.  User can have 30\n"
    "          minutes Maximum upon entering door.\n"
    "\n"
    "To play Kerblo without a BBS, just use Fireside!\n";

// A BBS caller on COM1 at 2400 bit/s, with ANSI graphics or without.
void PutDoorFile(const ScratchDir& dir, const std::string& graphics) {
  DoorInfo info = BbsCallerDoorInfo("Ada Lovelace", 1);
  info.GraphicsMode = graphics;
  dir.Put("DOOR.SYS", FormatDoorFile(info));
}

// Every escape sequence in bytes only sets colours ("\e[...m"): nothing moves the
// cursor, clears or scrolls.
::testing::AssertionResult OnlyColourSequences(const std::string& bytes) {
  // Looks at one escape byte per turn. In "\e[1;36m" end steps over the bracket and 1;36 and stops
  // on the m, which passes; in "\e[2J" it stops on the J, which fails.
  for (std::size_t at = bytes.find('\x1b'); at != std::string::npos;
       at = bytes.find('\x1b', at + 1)) {
    std::size_t end = at + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      while (end < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
        ++end;
      }
    }
    // Also fails when the bytes run out inside a sequence, and when ESC is followed directly by m:
    // with no bracket, end never leaves at + 1.
    if (end >= bytes.size() || bytes[end] != 'm' || end == at + 1) {
      return ::testing::AssertionFailure()
             << "a sequence that is not a colour at byte " << at << ": "
             << ::testing::PrintToString(bytes.substr(at, 12));
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ProgramSysopTerminal, StartsThatEndBeforeTheVisitWritePlainLinesToAPipe) {
  const std::string utf8_version_and_left_off = std::string(kVersionLines) + kLeftOff;
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int exit_code;
    std::string out;
  } cases[] = {
      {"usage", {"/?"}, {}, 0, utf8_version_and_left_off + kUsage},
      {"usage with a port", {"/?", "2"}, {}, 0, std::string(kVersionLines) + kUsage},
      {"usage in a CP437 locale",
       {"/?"},
       {{"LC_ALL", "C"}},
       0,
       std::string(kVersionLines) +
           "\xfe Comport left off of command line.\n\xfe Displaying help.\n" + kUsage},
      {"bad port",
       {"DOOR.SYS", "x"},
       {},
       5,
       std::string(kVersionLines) + "■ Error in Comport number \"x\".\n"},
      {"missing door file",
       {"MISSING.SYS", "2"},
       {},
       1,
       std::string(kVersionLines) + "■ Unable to open \"MISSING.SYS\".\n"},
      // A control byte in a path shows as the blank the PC screen shows.
      {"escape in the path",
       {"\x1b[2JX.SYS", "2"},
       {},
       1,
       std::string(kVersionLines) + "■ Unable to open \" [2JX.SYS\".\n"},
      {"port not opened",
       {"DOOR.SYS", "1"},
       {{"KERBLO_COM1", "/nonexistent/ttyS7"}},
       255,
       std::string(kVersionLines) + "KERBLO: Unable to open port COM1:2400,N,8,1.\n"},
  };
  // A well-formed DOOR.SYS is there in every case, so the early ends come from the arguments, the
  // missing path or the port, not from a bad door file.
  for (const auto& c : cases) {
    ScratchDir dir;
    PutDoorFile(dir, "GR");
    CapturedStream out;
    auto session = StartKerblo(c.args, dir.Path(), c.env, {.stdout_fd = out.WriteFd()});
    // The reader of a pipe sees end of file only when every write end is closed. The test's own
    // copy has to go, or reading to the end would still wait after the door is gone.
    out.CloseWriter();
    ASSERT_NE(session, nullptr) << c.what;
    EXPECT_EQ(session->WaitForExit(), ExitedWith(c.exit_code)) << c.what;
    const std::string got = out.ReadAll();
    EXPECT_EQ(got, c.out) << c.what;
    EXPECT_EQ(got.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(session->Output(), "") << c.what << ": the terminal is sent nothing";
  }
}

TEST(ProgramSysopTerminal, UsageOnATerminalIsWrittenBelowWhatIsAlreadyThere) {
  ScratchDir dir;
  PtySession::Options options;
  options.program = "/bin/sh";
  // sh -c gives the first argument after the script to $0, so the path needs no quoting inside it.
  // exec puts the door in the shell's place: it starts at the cursor printf left behind, and the
  // exit status is its own.
  options.args = {"-c", "printf 'earlier output\\nmore of it\\n'; exec \"$0\" /? 2",
                  KerbloProgram()};
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = session->Screen();

  // Nothing cleared: the shell's lines stay, the door's follow at the cursor.
  std::string expected = "earlier output\nmore of it\n" + std::string(kVersionLines) + kUsage;
  // Two shell lines, three version lines and fifteen usage lines end on row 20 of 25, so nothing
  // scrolls and Text() can be compared from its first row.
  EXPECT_EQ(screen.Text().substr(0, expected.size()), expected) << screen.Text();
  const int last = screen.FindRow("To play Kerblo without a BBS, just use Fireside!");
  ASSERT_GT(last, 0);
  EXPECT_EQ(screen.CursorRow(), last + 1) << "the cursor is on a fresh line below";
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_TRUE(screen.PenIsDefault()) << "the colours are given back";
  // Colours are kept, nothing else: no positioning, no padding to 80 columns.
  EXPECT_EQ(screen.CellAt(1, screen.FindRow("Release Date:")).PcForeground(), 15);
  EXPECT_EQ(screen.CellAt(1, screen.FindRow("Usage:")).PcForeground(), 7);
  EXPECT_EQ(screen.CellAt(1, last).PcForeground(), 11);
  const std::string& bytes = session->Output();
  EXPECT_TRUE(OnlyColourSequences(bytes));
  // The terminal turns a line feed into CR LF, so padding would leave a blank before that pair, or
  // before an escape if the colour changed first.
  EXPECT_EQ(bytes.find(" \r\n"), std::string::npos) << "no line is padded with blanks";
  EXPECT_EQ(bytes.find(" \x1b"), std::string::npos) << "no line is padded with blanks";
}

TEST(ProgramSysopTerminal, StartsUnderStdioTellTheSysopOnStandardError) {
  // Both DOOR.SYS samples stop after two lines, yet COMX: with 2400 ends with 3 and COM1: with
  // 2400BPS ends with 2. A port that cannot be worked out is told apart from a bad format even in
  // a short file.
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* door_file;  // nullptr: none
    int exit_code;
    std::string err;
  } cases[] = {
      {"usage", {"/?", "1"}, nullptr, 0, std::string(kVersionLines) + kUsage},
      {"missing door file",
       {"MISSING.SYS", "1"},
       nullptr,
       1,
       std::string(kVersionLines) + "■ Unable to open \"MISSING.SYS\".\n"},
      {"malformed door file",
       {"DOOR.SYS", "1"},
       "COM1:\r\n2400BPS\r\n",
       2,
       std::string(kVersionLines) + "■ Error in DOOR.SYS format in \"DOOR.SYS\".\n"},
      {"no port in the door file",
       {"DOOR.SYS", "1"},
       "COMX:\r\n2400\r\n",
       3,
       std::string(kVersionLines) + "■ Error determining Comport from \"DOOR.SYS\".\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.door_file != nullptr) dir.Put("DOOR.SYS", c.door_file);
    CapturedStream err;
    auto session =
        StartKerblo(c.args, dir.Path(), {{"KERBLO_COM1", "stdio"}}, {.stderr_fd = err.WriteFd()});
    err.CloseWriter();
    ASSERT_NE(session, nullptr) << c.what;
    EXPECT_EQ(session->WaitForExit(), ExitedWith(c.exit_code)) << c.what;
    EXPECT_EQ(err.ReadAll(), c.err) << c.what;
    EXPECT_EQ(session->Output(), "") << c.what << ": the caller's stream gets none of it";
  }
  // Standard error on the same terminal as the caller: plain lines, each with its
  // carriage return.
  ScratchDir dir;
  auto session = StartKerblo({"MISSING.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WaitForExit(), ExitedWith(1));
  const VtermScreen& screen = session->Screen();
  const std::string expected = std::string(kVersionLines) + "■ Unable to open \"MISSING.SYS\".\n";
  EXPECT_EQ(screen.Text().substr(0, expected.size()), expected) << screen.Text();
  // The version text takes rows 1 to 3, its opening blank line included, and the message takes row
  // 4. Column 1 on row 5 shows that the last line feed came with its carriage return.
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(session->Output().find('\x1b'), std::string::npos);
}

TEST(ProgramSysopTerminal, VisitWithStandardOutputAPipeDrawsNoLocalScreen) {
  ScratchDir dir;
  PutDoorFile(dir, "GR");
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  CapturedStream out;
  auto session =
      StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)}, {.stdout_fd = out.WriteFd()});
  out.CloseWriter();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(caller.WaitForOutput("[**] MAIN MENU: "));
  caller.Type("Q");
  ASSERT_TRUE(caller.WaitForText("for playing Championship Kerblo!"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  // The match is exact: after the port line and one blank line the pipe gets nothing more, though
  // the caller has been through the menu and the goodbye.
  EXPECT_EQ(out.ReadAll(),
            std::string(kVersionLines) + "KERBLO: Comport opened at COM1:2400,N,8,1.\n\n");
  EXPECT_EQ(session->Output(), "");
  EXPECT_TRUE(caller.Screen().Seen("Welcome Ada Lovelace to Championship KERBLO!"));
}

TEST(ProgramSysopTerminal, VisitTakesTheScreenOverAndLeavesItTidy) {
  for (const char* graphics : {"GR", "NG"}) {
    ScratchDir dir;
    PutDoorFile(dir, graphics);
    CallerLine caller;
    ASSERT_TRUE(caller.Ok());
    PtySession::Options options;
    options.program = "/bin/sh";
    options.args = {"-c", "printf 'earlier output\\n'; exec \"$0\" DOOR.SYS 1", KerbloProgram()};
    options.working_directory = dir.Path().string();
    options.env = {caller.EnvFor(1)};
    std::string error;
    auto session = PtySession::Start(options, &error);
    ASSERT_NE(session, nullptr) << error;
    ASSERT_TRUE(caller.WaitForOutput("[**] MAIN MENU: ")) << graphics;
    // Seen also searches rows that have scrolled off, so the shell's line must have been erased,
    // not just pushed up out of sight.
    EXPECT_FALSE(session->Screen().Seen("earlier output")) << graphics << ": cleared for the visit";
    // The rankings, then the menu again: the sysop watches with the status rows
    // at the bottom.
    caller.Type("V");
    ASSERT_TRUE(caller.WaitForText("View wich rankings?")) << graphics;
    caller.Type("0");
    // The caller's line and the sysop's terminal are separate streams, so a prompt on one does not
    // tell how far the other has been drawn. Hence a wait on the session's own screen.
    ASSERT_TRUE(session->WaitUntil([&] { return session->Screen().FindRow("F8=Exit") == 24; },
                                   milliseconds(10000)))
        << graphics << "\n"
        << session->Screen().Text();
    ASSERT_TRUE(caller.WaitForOutput("[Pause]")) << graphics;
    // Taken before the key is typed. The menu prompt is already in the output once, and a wait
    // from the start would match that old one at once; from this offset on only a new prompt
    // counts.
    const std::size_t seen = caller.Output().size();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForOutput("[**] MAIN MENU: ", milliseconds(10000), seen)) << graphics;
    EXPECT_EQ(session->Screen().FindRow("F8=Exit"), 24) << graphics;
    caller.Type("Q");
    EXPECT_EQ(session->WaitForExit(), ExitedWith(0)) << graphics;

    const VtermScreen& screen = session->Screen();
    const int last = screen.FindRow("Come back soon!");
    ASSERT_GT(last, 0) << graphics << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(last - 1), "Thank you Ada Lovelace for playing Championship Kerblo!")
        << graphics;
    // From the row under the goodbye to the bottom, text and background must be clear. A status
    // row left behind would show here by its words, or by a background colour in column 1.
    for (int row = last + 1; row <= screen.Rows(); ++row) {
      EXPECT_EQ(screen.RowText(row), "") << graphics << ": row " << row;
      EXPECT_EQ(screen.CellAt(1, row).PcBackground(), 0) << graphics << ": row " << row;
    }
    // A shell prompt would be written here next, so it would start in column 1, on an empty row
    // and in default colours.
    EXPECT_EQ(screen.CursorRow(), last + 1) << graphics;
    EXPECT_EQ(screen.CursorColumn(), 1) << graphics;
    EXPECT_TRUE(screen.PenIsDefault()) << graphics;
  }
}

}  // namespace
}  // namespace kerblo::testing
