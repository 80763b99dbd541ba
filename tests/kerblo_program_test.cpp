// The built kerblo program on a pty as the sysop sees it: the usage text, a run
// started by the launcher from greeting to goodbye, failures with their codes,
// and the terminal given back in its own mode.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

TEST(ProgramKerblo, UsageTextWithoutArguments) {
  ScratchDir dir;
  auto session = StartKerblo({}, dir.Path());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = session->Screen();
  EXPECT_GT(screen.FindRow("Release Date: [1992.09.10]"), 0);
  EXPECT_GT(screen.FindRow("■ Comport left off of command line."), 0);
  EXPECT_GT(screen.FindRow("■ Displaying help."), 0);
  const int usage = screen.FindRow("Usage:    KERBLO [path]filename.ext comport [minutes]");
  ASSERT_GT(usage, 0);
  EXPECT_EQ(screen.RowText(usage + 4),
            "          comport            - Number from 1-4, corrosponding to Com1: to Com4:");
  const int fireside = screen.FindRow("To play Kerblo without a BBS, just use Fireside!");
  ASSERT_GT(fireside, usage);
  EXPECT_EQ(screen.CellAt(1, fireside).PcForeground(), 11);
}

TEST(ProgramKerblo, BadPortEndsWithCodeFive) {
  ScratchDir dir;
  auto session = StartKerblo({"DOOR.SYS", "x"}, dir.Path());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WaitForExit(), ExitedWith(5));
  EXPECT_GT(session->Screen().FindRow("■ Error in Comport number \"x\"."), 0);
}

TEST(ProgramKerblo, MissingDoorFileEndsWithCodeOne) {
  ScratchDir dir;
  auto session = StartKerblo({"NOPE.SYS", "2"}, dir.Path());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WaitForExit(), ExitedWith(1));
  EXPECT_GT(session->Screen().FindRow("■ Unable to open \"NOPE.SYS\"."), 0);
}

TEST(ProgramKerblo, LauncherRunFromGreetingToGoodbye) {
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

TEST(ProgramKerblo, GivesTheTerminalBackAsItFoundIt) {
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
  // the shell reports.
  EXPECT_TRUE(session->WaitUntil(
      [&session] {
        session->Type("q");
        return session->Screen().FindRow("SAME-MODE") > 0 || session->Screen().FindRow("CHANGED") > 0;
      },
      milliseconds(10000)));
  EXPECT_TRUE(session->WaitForText("SAME-MODE"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
