// The built kerblo started on a pty as a sysop would start it: the usage text,
// bad port arguments, bad door files and a start from the launcher, each read
// back from the screen with its exact text, its colours and the exit code; the
// start-up lines written at the cursor as any command's output is (on a
// terminal, to a pipe, or to standard error with the caller on stdio), the local
// screen taken over only when a visit begins, and the terminal given back tidy
// and in its own mode when the door ends.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "support/captured_stream.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kLightCyan = 11;
constexpr int kWhite = 15;

// Runs kerblo with args in dir until it ends; the screen is read afterwards.
struct FinishedRun {
  std::unique_ptr<PtySession> session;
  std::optional<ExitStatus> status;
  const VtermScreen& Screen() const { return session->Screen(); }
};

FinishedRun RunKerblo(const std::vector<std::string>& args, const ScratchDir& dir) {
  FinishedRun run{StartKerblo(args, dir.Path()), std::nullopt};
  if (run.session) run.status = run.session->WaitForExit();
  return run;
}

std::string Describe(const std::vector<std::string>& args) {
  std::string text = "kerblo";
  for (const auto& arg : args) text += " [" + arg + "]";
  return text;
}

// The two lines every start shows first, in white: the version and the date.
void ExpectVersionLines(const VtermScreen& screen, const std::string& what) {
  const int date = screen.FindRow(kReleaseDateLine);
  ASSERT_GE(date, 3) << what;
  EXPECT_EQ(screen.RowText(date), kReleaseDateLine) << what;
  EXPECT_NE(screen.RowText(date - 1).find("1.00"), std::string::npos) << what;
  EXPECT_NE(screen.RowText(date - 1).find("Kerblo"), std::string::npos) << what;
  EXPECT_EQ(screen.RowText(date - 2), "") << what;
  EXPECT_EQ(screen.CellAt(1, date).PcForeground(), kWhite) << what;
}

TEST(ProgramStartup, UsageText) {
  const struct {
    std::vector<std::string> args;
    bool port_left_off;  // fewer than two arguments: the two "■" lines come first
  } cases[] = {{{}, true}, {{"/?"}, true}, {{"/?", "2"}, false}};
  for (const auto& c : cases) {
    const std::string what = Describe(c.args);
    ScratchDir dir;
    const FinishedRun run = RunKerblo(c.args, dir);
    ASSERT_NE(run.session, nullptr);
    EXPECT_EQ(run.status, ExitedWith(0)) << what;
    const VtermScreen& screen = run.Screen();
    ExpectVersionLines(screen, what);

    std::vector<std::string> expected;
    if (c.port_left_off) expected = kLeftOff;
    expected.push_back("");
    expected.insert(expected.end(), kUsage.begin(), kUsage.end());
    const int date = screen.FindRow(kReleaseDateLine);
    std::vector<std::string> shown;
    for (int row = date + 1; row < date + 1 + static_cast<int>(expected.size()); ++row) {
      shown.push_back(screen.RowText(row));
    }
    EXPECT_EQ(shown, expected) << what;
    if (c.port_left_off) {
      EXPECT_EQ(screen.CellAt(1, date + 1).PcForeground(), kWhite) << what;
    }

    const int usage = screen.FindRow(kUsage[0]);
    const int fireside = screen.FindRow(kUsage.back());
    ASSERT_GT(usage, 0) << what;
    ASSERT_GT(fireside, usage) << what;
    EXPECT_EQ(screen.CellAt(1, usage).PcForeground(), kLightGrey) << what;
    EXPECT_EQ(screen.CellAt(11, usage + 4).PcForeground(), kLightGrey) << what;
    EXPECT_EQ(screen.CellAt(1, fireside).PcForeground(), kLightCyan) << what;
  }
}

TEST(ProgramStartup, PortArgumentThatIsNotOneToFour) {
  // The port is looked at before anything else, even before "/?".
  const struct {
    std::vector<std::string> args;
    bool door_file = true;  // false: no DOOR.SYS in the directory at all
  } cases[] = {
      {{"DOOR.SYS", "0"}},        {{"DOOR.SYS", "5"}}, {{"DOOR.SYS", "x"}},
      {{"DOOR.SYS", ""}},         {{"/?", "7"}},       {{"DOOR.SYS", "-1", "30"}},
      {{"DOOR.SYS", "x"}, false},
  };
  for (const auto& [args, door_file] : cases) {
    const std::string what = Describe(args) + (door_file ? "" : " without a door file");
    ScratchDir dir;
    if (door_file) dir.Put("DOOR.SYS", "COM1:\r\n2400\r\n");
    const FinishedRun run = RunKerblo(args, dir);
    ASSERT_NE(run.session, nullptr);
    EXPECT_EQ(run.status, ExitedWith(5)) << what;
    const VtermScreen& screen = run.Screen();
    ExpectVersionLines(screen, what);
    const std::string message = "■ Error in Comport number \"" + args[1] + "\".";
    const int row = screen.FindRow(message);
    ASSERT_GT(row, 0) << what << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(row), message) << what;
    EXPECT_EQ(screen.RowText(row - 1), kReleaseDateLine) << what;
    EXPECT_FALSE(screen.Seen("Usage:")) << what;
    EXPECT_FALSE(screen.Seen("Welcome")) << what;
  }
}

TEST(ProgramStartup, DoorFilesThatEndTheStart) {
  const struct {
    const char* what;
    const char* file;      // the door file's name on the command line
    const char* contents;  // nullptr: no such file; "/": a directory
    int exit_code;
    const char* message_start;
  } cases[] = {
      {"missing", "MISSING.SYS", nullptr, 1, "■ Unable to open \""},
      {"a directory", "DOORS", "/", 1, "■ Unable to open \""},
      {"malformed", "BAD.SYS", "COM1:\r\n2400BPS\r\n8\r\n", 2, "■ Error in DOOR.SYS format in \""},
      {"number out of range", "BIG.SYS", "COM1:\r\n4294967296\r\n", 2,
       "■ Error in DOOR.SYS format in \""},
      {"no port digit", "NOPORT.SYS", "COMX:\r\n2400\r\n", 3,
       "■ Error determining Comport from \""},
      {"empty", "EMPTY.SYS", "", 3, "■ Error determining Comport from \""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.contents != nullptr && std::string(c.contents) == "/") {
      std::filesystem::create_directory(dir.Path() / c.file);
    } else if (c.contents != nullptr) {
      dir.Put(c.file, c.contents);
    }
    const FinishedRun run = RunKerblo({std::string(c.file), "2"}, dir);
    ASSERT_NE(run.session, nullptr);
    EXPECT_EQ(run.status, ExitedWith(c.exit_code)) << c.what;
    const VtermScreen& screen = run.Screen();
    ExpectVersionLines(screen, c.what);
    const std::string message = std::string(c.message_start) + c.file + "\".";
    const int row = screen.FindRow(message);
    ASSERT_GT(row, 0) << c.what << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(row), message) << c.what;
    EXPECT_EQ(screen.CellAt(1, row).PcForeground(), kWhite) << c.what;
    EXPECT_FALSE(screen.Seen("Active at")) << c.what;
    EXPECT_FALSE(screen.Seen("Welcome")) << c.what;
  }
}

TEST(ProgramStartup, StartFromTheLauncher) {
  ScratchDir dir;
  PutLauncherDoorFile(dir, "Test Player", "GR");
  auto session = StartKerblo({"FIRESIDE.SYS", "4", "@Fireside"}, dir.Path());
  ASSERT_NE(session, nullptr);

  const std::string welcome = "Welcome Test Player to Championship KERBLO! (1.00) [1992.09.10]";
  ASSERT_TRUE(session->WaitForText(welcome));
  ASSERT_TRUE(session->WaitForText("[**] MAIN MENU:"));
  session->Type("q");  // out through the menu
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = session->Screen();

  // The sysop's lines, then (no "Active at" in launcher mode) the introduction.
  EXPECT_NE(screen.AllText().find(std::string(kReleaseDateLine) +
                                  "\nKERBLO: Fireside Mode Selected.\n"
                                  "\n\n" +
                                  Lines(kIntroduction) + "\n" + welcome + "\n"),
            std::string::npos)
      << screen.AllText();
  EXPECT_FALSE(screen.Seen("Active at"));
  EXPECT_FALSE(screen.Seen("Comport opened"));
  EXPECT_FALSE(screen.Seen("Time Limit"));

  const auto intro = screen.FindSeenRow(kIntroduction[0]);
  ASSERT_TRUE(intro.has_value());
  EXPECT_EQ(screen.CellAt(1, *intro).PcForeground(), kLightCyan);
  EXPECT_EQ(screen.CellAt(1, *intro + 7).PcForeground(), kLightCyan);

  const auto row = screen.FindSeenRow(welcome);
  ASSERT_TRUE(row.has_value());
  const struct {
    int column;
    int color;
  } colours[] = {{1, kLightCyan},  {8, kLightCyan},  {9, kLightBlue},  {19, kLightBlue},
                 {20, kLightCyan}, {51, kLightCyan}, {52, kLightGrey}, {63, kLightGrey}};
  for (const auto& c : colours) {
    EXPECT_EQ(screen.CellAt(c.column, *row).PcForeground(), c.color) << "column " << c.column;
  }
  EXPECT_TRUE(screen.Seen("Thank you Test Player for playing Championship Kerblo!"));
}

TEST(ProgramStartup, LauncherRunWithAndWithoutColoursFromGreetingToGoodbye) {
  for (const char* graphics : {"GR", "NG"}) {
    ScratchDir dir;
    PutLauncherDoorFile(dir, "JOHN SMITH", graphics);
    auto session = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir.Path());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForText("[**] MAIN MENU:")) << graphics;
    session->Type("q");
    EXPECT_EQ(session->WaitForExit(), ExitedWith(0)) << graphics;
    const VtermScreen& screen = session->Screen();
    // The menu has scrolled the first lines away: look for them in what was written.
    EXPECT_NE(session->Output().find("KERBLO: Fireside Mode Selected."), std::string::npos)
        << graphics;
    EXPECT_EQ(session->Output().find("Active at"), std::string::npos) << graphics;
    const int welcome =
        screen.FindRow("Welcome JOHN SMITH to Championship KERBLO! (1.00) [1992.09.10]");
    ASSERT_GT(welcome, 0) << graphics;
    const int thanks = screen.FindRow("Thank you JOHN SMITH for playing Championship Kerblo!");
    EXPECT_GT(thanks, welcome) << graphics;
    // Colours only when the door file asks for them; else the console's white.
    EXPECT_EQ(screen.CellAt(1, welcome).PcForeground(), std::string(graphics) == "GR" ? 11 : 15)
        << graphics;
  }
}

// The usage text as written to a stream: a blank line, then its lines.
const std::string kUsageText = "\n" + Lines(kUsage);

// A BBS caller on COM1 at 2400 bit/s, with ANSI graphics or without.
void PutDoorFile(const ScratchDir& dir, const std::string& graphics) {
  DoorInfo info = BbsCallerDoorInfo("Ada Lovelace", 1);
  info.GraphicsMode = graphics;
  dir.Put("DOOR.SYS", FormatDoorFile(info));
}

// Every escape sequence in bytes only sets colours ("\e[...m"): nothing moves the
// cursor, clears or scrolls.
::testing::AssertionResult OnlyColourSequences(const std::string& bytes) {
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
    if (end >= bytes.size() || bytes[end] != 'm' || end == at + 1) {
      return ::testing::AssertionFailure()
             << "a sequence that is not a colour at byte " << at << ": "
             << ::testing::PrintToString(bytes.substr(at, 12));
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ProgramSysopTerminal, StartsThatEndBeforeTheVisitWritePlainLinesToAPipe) {
  const std::string utf8_version_and_left_off = kVersionLines + Lines(kLeftOff);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int exit_code;
    std::string out;
  } cases[] = {
      {"usage", {"/?"}, {}, 0, utf8_version_and_left_off + kUsageText},
      {"usage with a port", {"/?", "2"}, {}, 0, std::string(kVersionLines) + kUsageText},
      {"usage in a CP437 locale",
       {"/?"},
       {{"LC_ALL", "C"}},
       0,
       std::string(kVersionLines) +
           "\xfe Comport left off of command line.\n\xfe Displaying help.\n" + kUsageText},
      {"bad port",
       {"DOOR.SYS", "x"},
       {},
       5,
       std::string(kVersionLines) + "■ Error in Comport number \"x\".\n"},
      {"missing door file",
       {"MISSING.SYS", "2"},
       {},
       1,
       std::string(kVersionLines) +
           "■ Unable to open \"MISSING.SYS\".\n  \"MISSING.SYS\" names no file.\n"},
      // A control byte in a path shows as the blank the PC screen shows.
      {"escape in the path",
       {"\x1b[2JX.SYS", "2"},
       {},
       1,
       std::string(kVersionLines) +
           "■ Unable to open \" [2JX.SYS\".\n  \" [2JX.SYS\" names no file.\n"},
      {"port not opened",
       {"DOOR.SYS", "1"},
       {{"KERBLO_COM1", "/nonexistent/ttyS7"}},
       255,
       std::string(kVersionLines) + "KERBLO: Unable to open port COM1:2400,N,8,1.\n" +
           "KERBLO: /nonexistent/ttyS7: No such file or directory.\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    PutDoorFile(dir, "GR");
    CapturedStream out;
    auto session = StartKerblo(c.args, dir.Path(), c.env, {.stdout_fd = out.WriteFd()});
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
  options.args = {"-c", "printf 'earlier output\\nmore of it\\n'; exec \"$0\" /? 2",
                  KerbloProgram()};
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = session->Screen();

  // Nothing cleared: the shell's lines stay, the door's follow at the cursor.
  std::string expected = "earlier output\nmore of it\n" + std::string(kVersionLines) + kUsageText;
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
  EXPECT_EQ(bytes.find(" \r\n"), std::string::npos) << "no line is padded with blanks";
  EXPECT_EQ(bytes.find(" \x1b"), std::string::npos) << "no line is padded with blanks";
}

TEST(ProgramSysopTerminal, StartsUnderStdioTellTheSysopInTheLogNeverOnTheCallersStreams) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* door_file;  // nullptr: none
    int exit_code;
    std::string lines;  // as the door writes them to a stream
  } cases[] = {
      {"usage", {"/?", "1"}, nullptr, 0, std::string(kVersionLines) + kUsageText},
      {"missing door file",
       {"MISSING.SYS", "1"},
       nullptr,
       1,
       std::string(kVersionLines) +
           "■ Unable to open \"MISSING.SYS\".\n  \"MISSING.SYS\" names no file.\n"},
      {"malformed door file",
       {"DOOR.SYS", "1"},
       "COM1:\r\n2400BPS\r\n",
       2,
       std::string(kVersionLines) +
           "■ Error in DOOR.SYS format in \"DOOR.SYS\".\n"
           "  \"DOOR.SYS\" is not in DOOR.SYS format: line 2 holds \"2400BPS\" where a number "
           "belongs.\n"},
      {"no port in the door file",
       {"DOOR.SYS", "1"},
       "COMX:\r\n2400\r\n",
       3,
       std::string(kVersionLines) +
           "■ Error determining Comport from \"DOOR.SYS\".\n"
           "  \"DOOR.SYS\" is a DOOR.SYS whose line 1 \"COMX:\" names no COM port (as COM1: "
           "does).\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.door_file != nullptr) dir.Put("DOOR.SYS", c.door_file);
    const std::string log = dir.File("kerblo.log");
    CapturedStream err;
    auto session =
        StartKerblo(c.args, dir.Path(), {{"KERBLO_COM1", "stdio"}, {"KERBLO_SYSOP_LOG", log}},
                    {.stderr_fd = err.WriteFd()});
    err.CloseWriter();
    ASSERT_NE(session, nullptr) << c.what;
    EXPECT_EQ(session->WaitForExit(), ExitedWith(c.exit_code)) << c.what;
    // No door file read: no node to name.
    EXPECT_EQ(SysopLogText(log), AsSysopLog(c.lines)) << c.what;
    EXPECT_EQ(err.ReadAll(), "") << c.what << ": standard error gets none of it";
    EXPECT_EQ(session->Output(), "") << c.what << ": the caller's stream gets none of it";
  }
  // Standard error on the caller's own terminal, as a board runs a stdio door,
  // and a log file that cannot be opened (a directory): the lines go to the
  // system log instead, still none to the caller, and the exit code is the same.
  ScratchDir dir;
  auto session = StartKerblo({"MISSING.SYS", "1"}, dir.Path(),
                             {{"KERBLO_COM1", "stdio"}, {"KERBLO_SYSOP_LOG", dir.Path().string()}});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WaitForExit(), ExitedWith(1));
  EXPECT_EQ(session->Output(), "");
  // Other lines than stdio keep the sysop's lines on the terminal.
  auto on_a_line = StartKerblo({"MISSING.SYS", "1"}, dir.Path(),
                               {{"KERBLO_COM1", "/dev/null"}, {"KERBLO_SYSOP_LOG", dir.File("x")}});
  ASSERT_NE(on_a_line, nullptr);
  EXPECT_EQ(on_a_line->WaitForExit(), ExitedWith(1));
  EXPECT_TRUE(on_a_line->Screen().Seen("\"MISSING.SYS\" names no file."))
      << on_a_line->Screen().Text();
  EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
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
  ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt));
  caller.Type("Q");
  ASSERT_TRUE(caller.WaitForText("for playing Championship Kerblo!"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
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
    ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt)) << graphics;
    EXPECT_FALSE(session->Screen().Seen("earlier output")) << graphics << ": cleared for the visit";
    // The rankings, then the menu again: the sysop watches with the status rows
    // at the bottom.
    caller.Type("V");
    ASSERT_TRUE(caller.WaitForText("View wich rankings?")) << graphics;
    caller.Type("0");
    ASSERT_TRUE(session->WaitUntil([&] { return session->Screen().FindRow("F8=Exit") == 24; },
                                   milliseconds(10000)))
        << graphics << "\n"
        << session->Screen().Text();
    ASSERT_TRUE(caller.WaitForOutput("[Pause]")) << graphics;
    const std::size_t seen = caller.Output().size();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt, milliseconds(10000), seen)) << graphics;
    EXPECT_EQ(session->Screen().FindRow("F8=Exit"), 24) << graphics;
    caller.Type("Q");
    EXPECT_EQ(session->WaitForExit(), ExitedWith(0)) << graphics;

    const VtermScreen& screen = session->Screen();
    const int last = screen.FindRow("Come back soon!");
    ASSERT_GT(last, 0) << graphics << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(last - 1), "Thank you Ada Lovelace for playing Championship Kerblo!")
        << graphics;
    for (int row = last + 1; row <= screen.Rows(); ++row) {
      EXPECT_EQ(screen.RowText(row), "") << graphics << ": row " << row;
      EXPECT_EQ(screen.CellAt(1, row).PcBackground(), 0) << graphics << ": row " << row;
    }
    EXPECT_EQ(screen.CursorRow(), last + 1) << graphics;
    EXPECT_EQ(screen.CursorColumn(), 1) << graphics;
    EXPECT_TRUE(screen.PenIsDefault()) << graphics;
  }
}

TEST(ProgramSysopTerminal, GivesTheTerminalBackAsItFoundIt) {
  ScratchDir dir;
  PutLauncherDoorFile(dir, "JOHN SMITH", "GR");
  // The shell notes the terminal's mode, runs the door, and compares.
  const std::string script = "before=$(stty -g); '" + KerbloProgram() +
                             "' FIRESIDE.SYS 1 @Fireside >/dev/null; "
                             "[ \"$before\" = \"$(stty -g)\" ] && echo SAME-MODE || echo CHANGED";
  PtySession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;
  // The door's screen goes nowhere: keep asking it to quit from its menu until
  // the shell reports. The report is looked for in the bytes, not on a row:
  // the terminal, given back, echoes the keys typed after the door has gone,
  // and enough of them push the report across the edge of the screen.
  EXPECT_TRUE(session->WaitUntil(
      [&session] {
        session->Type("q");
        const std::string& out = session->Output();
        return out.find("SAME-MODE") != std::string::npos ||
               out.find("CHANGED") != std::string::npos;
      },
      milliseconds(10000)));
  EXPECT_TRUE(session->WaitForOutput("SAME-MODE"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
