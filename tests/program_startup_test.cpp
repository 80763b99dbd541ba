// The built kerblo started on a pty as a sysop would start it: the usage text, bad
// port arguments, bad door files, and a start from the launcher, each read back
// from the screen with its exact text, its colours and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {


// Foreground numbers of the PC text palette, where adding 8 gives the bright form of a colour:
// light blue 9 is blue 1 plus 8, and white 15 is light grey 7 plus 8.
constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kLightCyan = 11;
constexpr int kWhite = 15;

// One entry per screen row, with an empty string for a blank row. The rows are compared character
// for character, so wording, spelling and inner spacing all count. The first and last entries also
// serve to find the rows whose colours are checked.
const std::vector<std::string> kUsage = {
    "Usage:    KERBLO [path]filename.ext comport [minutes]",
    "",
    "Where:    [path]filename.exe - The path and filename for the DOOR.SYS",
    "                               format file.",
    "          comport            - Number from 1-4, corrosponding to Com1: to Com4:",
    "          minutes            - Maximum number of minutes user can be in Door.",
    "                               (Optional)",
    "",
    "Example:  KERBLO C:\\SF\\DOORS.SYS 2 30",
    "          This will cause KERBLO to load using the DOOR.SYS file located",
    "          in the SF directory.  KERBLO will use Com2:.  User can have 30",
    "          minutes Maximum upon entering door.",
    "",
    "To play Kerblo without a BBS, just use Fireside!",
};

// The launcher test reaches the last of these eight lines as the first one's row plus 7, so that
// offset must follow any change in their number.
const std::vector<std::string> kIntroduction = {
    "You break the reins of this reality, and run up the stairs to a small",
    "loft above a garage.  Upon entering the door, you smell the pungent odor",
    "of burning garlic chicken, a speciality of your Aunt Bertha.  You also smell",
    "the sour-sweet smell of witch-hazel, a sure sign that Fast Eddie is here.",
    "You enter the smoke filled room, and come to a table with 3 people sitting",
    "at it.  Your Aunt Bertha, Fast Eddie, and a person who introduces themself",
    "as Sam, invite you to sit at the empty chair at the table.  By looking at the",
    "cards you realize this is no ordinary card game, but Championship Kerblo!",
};

// The last line gets its newline too: {"a", "b"} gives "a\nb\n". One more "\n" after the result
// therefore stands for a blank row.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Runs kerblo with args in dir until it ends; the screen is read afterwards.
struct FinishedRun {
  // Held after the program has ended, because the screen belongs to the session. It is null when
  // the start failed, so each test asserts it before calling Screen(), which dereferences it
  // unchecked.
  std::unique_ptr<PtySession> session;
  // Stays empty when there was no session to wait for; an empty status equals no exit code, so the
  // comparison fails instead of reading a missing value.
  std::optional<ExitStatus> status;
  const VtermScreen& Screen() const { return session->Screen(); }
};

FinishedRun RunKerblo(const std::vector<std::string>& args, const ScratchDir& dir) {
  FinishedRun run{StartKerblo(args, dir.Path()), std::nullopt};
  // The wait comes before any look at the screen, so the checks see what the finished program left
  // there and not a half-written start.
  if (run.session) run.status = run.session->WaitForExit();
  return run;
}

// The brackets keep an empty argument visible in a failure message: {"DOOR.SYS", ""} becomes
// "kerblo [DOOR.SYS] []".
std::string Describe(const std::vector<std::string>& args) {
  std::string text = "kerblo";
  for (const auto& arg : args) text += " [" + arg + "]";
  return text;
}

// The two lines every start shows first, in white: the version and the date.
void ExpectVersionLines(const VtermScreen& screen, const std::string& what) {
  // The date row is the anchor, and the rows above it are found by counting back from it.
  const int date = screen.FindRow("Release Date: [1992.09.10]");
  // Row 3 is the least that leaves room for the version line and the blank row above it. A failed
  // ASSERT leaves only this helper; the calling test goes on with its own checks.
  ASSERT_GE(date, 3) << what;
  EXPECT_EQ(screen.RowText(date), "Release Date: [1992.09.10]") << what;
  // The version line is checked by two pieces, so the rest of its text may change without failing
  // here.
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
    if (c.port_left_off) expected = {"■ Comport left off of command line.", "■ Displaying help."};
    expected.push_back("");
    expected.insert(expected.end(), kUsage.begin(), kUsage.end());
    const int date = screen.FindRow("Release Date: [1992.09.10]");
    std::vector<std::string> shown;
    // Reads as many rows as are expected, from the one right below the date: a blank and the 14
    // usage lines make 15, and the two port lines raise that to 17. An extra or lost row shifts
    // the rest and shows up as a mismatch.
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
    // The fifth usage line starts with ten blanks, so column 11 is the "c" of "comport": the
    // colour is read from a letter, not from an empty cell.
    EXPECT_EQ(screen.CellAt(11, usage + 4).PcForeground(), kLightGrey) << what;
    EXPECT_EQ(screen.CellAt(1, fireside).PcForeground(), kLightCyan) << what;
  }
}

TEST(ProgramStartup, PortArgumentThatIsNotOneToFour) {
  // The port is looked at before anything else, even before "/?".
  const std::vector<std::vector<std::string>> cases = {
      {"DOOR.SYS", "0"}, {"DOOR.SYS", "5"}, {"DOOR.SYS", "x"},
      {"DOOR.SYS", ""},  {"/?", "7"},       {"DOOR.SYS", "-1", "30"},
  };
  for (const auto& args : cases) {
    const std::string what = Describe(args);
    ScratchDir dir;
    // The named file does exist, so exit code 5 cannot be mistaken for the result of a door file
    // that fails to open, which is 1.
    dir.Put("DOOR.SYS", "COM1:\r\n2400\r\n");
    const FinishedRun run = RunKerblo(args, dir);
    ASSERT_NE(run.session, nullptr);
    EXPECT_EQ(run.status, ExitedWith(5)) << what;
    const VtermScreen& screen = run.Screen();
    ExpectVersionLines(screen, what);
    // The argument is quoted back just as it was given: "-1" keeps its sign, and an empty one
    // leaves two quotes side by side.
    const std::string message = "■ Error in Comport number \"" + args[1] + "\".";
    const int row = screen.FindRow(message);
    ASSERT_GT(row, 0) << what << "\n" << screen.Text();
    EXPECT_EQ(screen.RowText(row), message) << what;
    // The error must follow the date directly, with no blank row or other message between them.
    EXPECT_EQ(screen.RowText(row - 1), "Release Date: [1992.09.10]") << what;
    EXPECT_FALSE(screen.Seen("Usage:")) << what;
    EXPECT_FALSE(screen.Seen("Welcome")) << what;
  }
}

TEST(ProgramStartup, DoorFilesThatEndTheStart) {
  // The exit code tells the failures apart: 1 for a file that cannot be opened, 2 for a bad
  // format, 3 for no port found. An empty file counts as 3, not 2. The number 4294967296 is 2 to
  // the 32nd, one more than 32 unsigned bits can hold.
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
    // The null test must come first, since building a std::string from a null pointer is
    // undefined.
    if (c.contents != nullptr && std::string(c.contents) == "/") {
      std::filesystem::create_directory(dir.Path() / c.file);
    } else if (c.contents != nullptr) {
      // An empty string comes here too and gives a file without bytes; only nullptr leaves the
      // file out.
      dir.Put(c.file, c.contents);
    }
    // Port 2 is a valid one, so the run gets past the port check and ends because of the file.
    const FinishedRun run = RunKerblo({std::string(c.file), "2"}, dir);
    ASSERT_NE(run.session, nullptr);
    EXPECT_EQ(run.status, ExitedWith(c.exit_code)) << c.what;
    const VtermScreen& screen = run.Screen();
    ExpectVersionLines(screen, c.what);
    // The start of the message ends in an open quote, so the missing file gives: Unable to open
    // "MISSING.SYS". The name appears as typed, without the scratch directory.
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
  // Started without waiting for its end, unlike the other tests, because this run needs a key
  // typed at the menu before it can finish.
  auto session = StartKerblo({"FIRESIDE.SYS", "4", "@Fireside"}, dir.Path());
  ASSERT_NE(session, nullptr);

  const std::string welcome = "Welcome Test Player to Championship KERBLO! (1.00) [1992.09.10]";
  ASSERT_TRUE(session->WaitForText(welcome));
  // The key is typed only once the menu shows, so that it answers the menu and nothing before it.
  ASSERT_TRUE(session->WaitForText("[**] MAIN MENU:"));
  session->Type("q");  // out through the menu
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = session->Screen();

  // The sysop's lines, then (no "Active at" in launcher mode) the introduction.
  EXPECT_NE(screen.AllText().find("Release Date: [1992.09.10]\nKERBLO: Fireside Mode Selected.\n"
                                  "\n\n" +
                                  Lines(kIntroduction) + "\n" + welcome + "\n"),
            std::string::npos)
      << screen.AllText();
  // The command line names port 4, yet launcher mode must report no port, caller speed or time
  // limit.
  EXPECT_FALSE(screen.Seen("Active at"));
  EXPECT_FALSE(screen.Seen("Comport opened"));
  EXPECT_FALSE(screen.Seen("Time Limit"));

  const auto intro = screen.FindSeenRow(kIntroduction[0]);
  ASSERT_TRUE(intro.has_value());
  EXPECT_EQ(screen.CellAt(1, *intro).PcForeground(), kLightCyan);
  EXPECT_EQ(screen.CellAt(1, *intro + 7).PcForeground(), kLightCyan);

  const auto row = screen.FindSeenRow(welcome);
  ASSERT_TRUE(row.has_value());
  // First and last column of each colour run in the welcome line: "Welcome " fills 1 to 8, the
  // eleven characters of "Test Player" 9 to 19, the text up to the blank after "(1.00)" 20 to 51,
  // and the date 52 to 63. A player name of another length moves all columns after 9.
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

}  // namespace
}  // namespace kerblo::testing
