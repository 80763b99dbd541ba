// The built fireside on a pty, read back through a terminal emulator, with a
// stand-in ./kerblo that records how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kNotice[] = "Fireside 1.00 - the local launcher for Championship Kerblo";

class ProgramFireside : public ::testing::Test {
 protected:
  // A stand-in game: notes its arguments and the terminal's mode, then exits
  // with code.
  void StandInGame(int code) {
    dir_.Put("kerblo", "#!/bin/sh\necho \"$*\" >> runs.txt\nstty -a > stty.txt 2>&1\nexit " +
                           std::to_string(code) + "\n");
    fs::permissions(dir_.File("kerblo"), fs::perms::owner_all);
  }

  std::unique_ptr<PtySession> Start(const std::string& program = FIRESIDE_PROGRAM,
                                    std::vector<std::string> args = {}) {
    PtySession::Options options;
    options.program = program;
    options.args = std::move(args);
    options.working_directory = dir_.Path().string();
    std::string error;
    auto session = PtySession::Start(options, &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
  }

  // Waits for bytes that arrive after everything read so far, then types keys.
  static ::testing::AssertionResult Answer(PtySession& session, std::string_view prompt,
                                           std::string_view keys) {
    auto seen = session.WaitForOutput(prompt, std::chrono::milliseconds(10000), mark_);
    if (!seen) return seen << " waiting for \"" << prompt << "\"";
    mark_ = session.Output().size();
    if (!session.Type(keys)) return ::testing::AssertionFailure() << "keys not taken";
    return ::testing::AssertionSuccess();
  }

  void SetUp() override { mark_ = 0; }

  ScratchDir dir_;
  static inline std::size_t mark_ = 0;
};

TEST_F(ProgramFireside, Exit255OffersAnotherPortAndQuitEnds) {
  StandInGame(255);
  auto fireside = Start();
  ASSERT_NE(fireside, nullptr);
  ASSERT_TRUE(Answer(*fireside, "Enter your name: ", "pat   SMITH\r"));
  ASSERT_TRUE(Answer(*fireside, "Pat Smith, is that correct? (Yes/No)", "y"));
  ASSERT_TRUE(Answer(*fireside, "blinking? (Yes/No)", "y"));
  ASSERT_TRUE(Answer(*fireside, "Which Comport (1-4,Q): ", "x2"));
  ASSERT_TRUE(Answer(*fireside, "Which Comport (1-4,Q): ", "q"));
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));

  EXPECT_EQ(dir_.Get("runs.txt"), "FIRESIDE.SYS 4 @Fireside\nFIRESIDE.SYS 2 @Fireside\n");
  const VtermScreen& screen = fireside->Screen();
  EXPECT_TRUE(screen.Contains("Kerblo did not like the Comport you selected. [4]"));
  EXPECT_TRUE(screen.Contains("Kerblo did not like the Comport you selected. [2]"));
  EXPECT_TRUE(screen.Contains("Which Comport (1-4,Q): 2"));
  const int quit_row = screen.FindRow("Which Comport (1-4,Q): Quit");
  ASSERT_GT(quit_row, 0);
  EXPECT_EQ(screen.RowText(quit_row + 1), "Thank you for using Fireside Kerblo!");

  // The game had the terminal in its normal mode, not the launcher's raw one.
  const std::string stty = dir_.Get("stty.txt");
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;

  const std::string file = dir_.Get("FIRESIDE.SYS");
  EXPECT_NE(file.find("\r\nPat Smith\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\r\nGR\r\n"), std::string::npos) << file;
}

TEST_F(ProgramFireside, MissingGameIsReported) {
  auto fireside = Start();
  ASSERT_NE(fireside, nullptr);
  ASSERT_TRUE(Answer(*fireside, "Enter your name: ", "Lee\r"));
  ASSERT_TRUE(Answer(*fireside, "(Yes/No)", "Y"));
  ASSERT_TRUE(Answer(*fireside, "blinking? (Yes/No)", "n"));
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));
  const VtermScreen& screen = fireside->Screen();
  const int row = screen.FindRow("Unable to loacate file kerblo!");
  ASSERT_GT(row, 0);
  EXPECT_EQ(screen.CellAt(1, row).PcForeground(), 12);
  EXPECT_TRUE(screen.CellAt(1, row).blink);
  EXPECT_EQ(screen.RowText(row + 1), "Thank you for using Fireside Kerblo!");
  EXPECT_NE(dir_.Get("FIRESIDE.SYS").find("\r\nNG\r\n"), std::string::npos);
}

TEST_F(ProgramFireside, NoticeStaysBelowTheDialogueAndTheTerminalComesBack) {
  // The shell shows what the terminal is like once fireside has gone.
  auto session = Start("/bin/sh", {"-c", std::string("'") + FIRESIDE_PROGRAM +
                                             "'; echo \"rc=$?\"; stty -a > after.txt; "
                                             "i=0; while [ $i -lt 30 ]; do echo after$i; "
                                             "i=$((i+1)); done; sleep 5"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(Answer(*session, "Enter your name: ", "A\r"));
  // Refused names scroll the window well past its 24 rows.
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(Answer(*session, "(Yes/No)", "n"));
    ASSERT_TRUE(Answer(*session, "Enter your name: ", "A\r"));
  }
  ASSERT_TRUE(session->WaitForOutput("(Yes/No)", std::chrono::milliseconds(10000), mark_));
  // The notice is drawn again below the question once the window has scrolled;
  // on a loaded machine that may come a while after the question itself.
  const VtermScreen& screen = session->Screen();
  session->WaitUntil(
      [&] {
        return screen.RowText(24) == "A, is that correct? (Yes/No)" &&
               screen.RowText(25).rfind(kNotice, 0) == 0 && screen.CellAt(1, 25).PcForeground() == 7;
      },
      std::chrono::milliseconds(10000));
  session->ReadFor(std::chrono::milliseconds(100));  // and nothing comes to spoil it
  EXPECT_EQ(screen.FindRow("Welcome to Fireside Kerblo!"), 0) << "scrolled away";
  EXPECT_EQ(screen.RowText(24), "A, is that correct? (Yes/No)");
  EXPECT_EQ(screen.RowText(25).rfind(kNotice, 0), 0u) << screen.RowText(25);
  EXPECT_EQ(screen.CellAt(1, 25).PcForeground(), 7);

  // Typing only spaces ends fireside without a word.
  ASSERT_TRUE(Answer(*session, "(Yes/No)", "n"));
  ASSERT_TRUE(Answer(*session, "Enter your name: ", "   \r"));
  ASSERT_TRUE(session->WaitForText("after29"));
  EXPECT_NE(session->Output().find("rc=0"), std::string::npos);
  // The shell's lines scroll the whole terminal: the notice has gone up with them.
  EXPECT_EQ(session->Screen().RowText(24), "after29");
  EXPECT_EQ(session->Screen().FindRow(kNotice), 0);
  const std::string stty = dir_.Get("after.txt");
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
  EXPECT_FALSE(fs::exists(dir_.File("FIRESIDE.SYS")));
}

}  // namespace
}  // namespace kerblo::testing
