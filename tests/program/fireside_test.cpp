// The built fireside on a pty, read back through a terminal emulator: with a
// stand-in ./kerblo that records how it was started; a player at the PC from
// fireside's first question to its goodbye (the name, the colour test, a whole
// game of kerblo in launcher mode, the rankings and the help text, and what the
// visit leaves on disk), then a second start, which offers the name found in
// FIRESIDE.SYS; and fireside as a package installs it: started from a directory
// with no kerblo of its own, it plays in the player's data directory with the
// installed kerblo and help text, and leaves the directory it was started from
// as it was. Two launchers started together in one directory each hand their
// own game the door file they wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "platform/run_program.h"
#include "records/player_record.h"
#include "support/bulletin_reader.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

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
               screen.RowText(25).rfind(kNotice, 0) == 0 &&
               screen.CellAt(1, 25).PcForeground() == 7;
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

std::unique_ptr<PtySession> StartFireside(const GameDirectory& dir) {
  PtySession::Options options;
  options.program = dir.Fireside();
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

// Two launchers in one directory, their players answering the last question at
// the same moment: each game greets its own player and both records are kept.
TEST(ProgramFiresideVisit, TwoStartedTogetherEachGameGreetsItsOwnPlayerAndBothRecordsAreKept) {
  constexpr int kRounds = 20;
  const std::string names[2] = {"Ann Able", "Bob Baker"};
  for (int round = 0; round < kRounds; ++round) {
    GameDirectory dir;
    std::unique_ptr<PtySession> launchers[2];
    std::unique_ptr<Dialogue> talks[2];
    for (int i = 0; i < 2; ++i) {
      launchers[i] = StartFireside(dir);
      ASSERT_NE(launchers[i], nullptr);
      talks[i] = std::make_unique<Dialogue>(*launchers[i]);
    }
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(talks[i]->Answer("Enter your name: ", names[i] + "\r"));
      ASSERT_TRUE(talks[i]->Answer(names[i] + ", is that correct? (Yes/No)", "y"));
      ASSERT_TRUE(
          talks[i]->WaitFor("Was the above line in multiple colors and blinking? (Yes/No)"));
      talks[i]->Mark();
    }
    // The last answers, together: both launchers write their door files and
    // start their games within moments of each other.
    ASSERT_TRUE(launchers[0]->Type("y"));
    ASSERT_TRUE(launchers[1]->Type("y"));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(talks[i]->WaitFor(kMainMenuPrompt)) << "round " << round;
      const std::string greeting = "Welcome " + names[i] + " to Championship KERBLO!";
      EXPECT_TRUE(launchers[i]->Screen().Seen(greeting))
          << "round " << round << ": " << launchers[i]->Screen().Text();
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(talks[i]->Answer(kMainMenuPrompt, "q"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(launchers[i]->WaitForExit(), ExitedWith(0));

    std::vector<std::string> kept;
    for (const PlayerRecord& record : ReadRecordFile(dir.File("KERBLO.DAT"))) {
      kept.push_back(record.UserName);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{names[0], names[1]})) << "round " << round;
    EXPECT_TRUE(FileExists(dir.File("FIRESIDE.SYS"))) << "where a sysop looks for it";
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ProgramFiresideVisit, FirstStartPlaysAGameViewsRankingsAndHelpAndSavesEverything) {
  GameDirectory dir;
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  // The name, typed untidily, comes back tidied.
  ASSERT_TRUE(talk.Answer("Enter your name: ", "  jOHN   smITH \r"));
  ASSERT_TRUE(talk.Answer("John Smith, is that correct? (Yes/No)", "y"));
  // The colour test line reaches the terminal as it is, so the terminal shows
  // TEST four times in its colours.
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "y"));
  const int test_row = screen.FindRow("TEST TEST TEST TEST");
  ASSERT_GT(test_row, 0) << screen.Text();
  EXPECT_EQ(screen.CellAt(1, test_row).PcBackground(), 4);
  EXPECT_EQ(screen.CellAt(6, test_row).PcBackground(), 2);
  EXPECT_EQ(screen.CellAt(11, test_row).PcBackground(), 1);
  EXPECT_EQ(screen.CellAt(16, test_row).PcBackground(), 5);
  EXPECT_TRUE(screen.CellAt(16, test_row).blink);

  // The game in launcher mode, for a first-time player.
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(screen.Seen("KERBLO: Fireside Mode Selected."));
  EXPECT_FALSE(screen.Seen("Active at"));
  EXPECT_TRUE(screen.Seen("Creating information for first time player!"));
  EXPECT_TRUE(screen.Contains(kQuitToDos));

  // One whole game at Championship.
  constexpr int kLevel = 2;
  ScriptedPlayer player(*fireside, {.level = '0' + kLevel, .graphic_hand = false});
  std::int32_t score = 0;
  ASSERT_TRUE(PlayWholeGame(player, score, seconds(20)));
  const bool won = player.CallerWon("John Smith");
  EXPECT_EQ(won, score > 0);
  const PlayerRecord expected = AfterGames("John Smith", kLevel, {score});
  const std::vector<std::string> rows = BulletinRows(expected);

  // The rankings at that level: the player's row in the table and as its own.
  player.LeaveGameOver(talk);
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "v"));
  ASSERT_TRUE(talk.Answer("View wich rankings? ", std::string(1, '0' + kLevel)));
  ASSERT_TRUE(talk.WaitFor("[Pause]"));
  const int stats_row = screen.FindRow("Your stats:");
  ASSERT_GT(stats_row, 0) << screen.Text();
  EXPECT_EQ(screen.RowText(stats_row + 1), TrimRight(rows[kLevel]));
  // The view starts on a cleared screen, at its top.
  EXPECT_EQ(screen.FindRow("[View Rankings]"), 1) << screen.Text();
  EXPECT_EQ(screen.RowText(3),
            "User Name           Experience     Games     Wins      Score     Average   High");
  EXPECT_EQ(screen.RowText(4), TrimRight(rows[kLevel]));
  EXPECT_EQ(screen.RowText(5), "") << "one player only";

  // The help text read to its end, Yes to every question.
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "h"));
  const std::size_t lines_per_page = LauncherDefaults("").PageLength - 1;
  const std::string help = GameDirectory::HelpText();
  const std::size_t questions_expected = LineCount(help) / lines_per_page;
  const std::string last_line = "Good luck, and watch out for Aunt Bertha's garlic chicken!";
  ASSERT_NE(help.find(last_line), std::string::npos) << "the shipped help text changed";
  std::size_t questions = 0;
  for (;;) {
    const bool asked = fireside->WaitUntil(
        [&] {
          const std::string tail = PlainTail(talk.SinceLastAnswer());
          return tail.ends_with("Continue? (Yes/No)") || tail.ends_with("[Pause]");
        },
        seconds(10));
    ASSERT_TRUE(asked) << screen.Text();
    if (PlainTail(talk.SinceLastAnswer()).ends_with("[Pause]")) break;
    ++questions;
    ASSERT_LE(questions, questions_expected) << screen.Text();
    // A page fills the screen exactly: its header on the top row, the question
    // on the bottom one.
    EXPECT_EQ(screen.RowText(1), std::string(65, ' ') + "Page " + std::to_string(questions))
        << screen.Text();
    EXPECT_EQ(screen.RowText(25), "Continue? (Yes/No)") << screen.Text();
    // The help text fills its pages exactly: its last line ends the last full page.
    if (questions == questions_expected) {
      EXPECT_TRUE(screen.Contains(last_line)) << screen.Text();
    }
    talk.Mark();
    fireside->Type("y");
  }
  EXPECT_EQ(questions, questions_expected);
  EXPECT_TRUE(screen.Contains("End of File."));
  EXPECT_TRUE(screen.Contains("Page " + std::to_string(questions_expected + 1)));

  // Out through the menu, and fireside says goodbye.
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "q"));
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(screen.Seen("Thank you John Smith for playing Championship Kerblo!"));

  // FIRESIDE.SYS: the defaults with the name and the colour answer.
  DoorInfo written = LauncherDefaults("John Smith");
  written.GraphicsMode = "GR";
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), FormatDoorFile(written));
  // KERBLO.DAT: the one player, one game at the level, the score the screen showed.
  EXPECT_EQ(Describe(ReadRecordFile(dir.File("KERBLO.DAT"))),
            Describe(std::vector<PlayerRecord>{expected}));
  EXPECT_EQ(dir.Get("KERBLO.DAT").size(), 81u);
  // Both bulletins list the player in every table.
  EXPECT_TRUE(BulletinsList(dir, {expected}));
  RecordProperty("game_score", score);
}

// A FIRESIDE.SYS from an earlier start, edited by hand since.
DoorInfo EarlierDoorFile() {
  DoorInfo info = LauncherDefaults("John Smith");
  info.GraphicsMode = "GR";
  info.SecondsLeft = 1234;
  info.MinutesLeft = 20;
  info.CallingFrom = "Under The Stairs";
  return info;
}

TEST(ProgramFiresideVisit, SecondStartOffersTheNameAndOnlySpacesEndSilently) {
  GameDirectory dir;
  const std::string earlier = FormatDoorFile(EarlierDoorFile());
  dir.Put("FIRESIDE.SYS", earlier);
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  const std::string offer = "The name John Smith was found.  Use this? (Yes/No)";
  ASSERT_TRUE(talk.WaitFor(offer));
  const int row = screen.FindRow(offer);
  ASSERT_GT(row, 0) << "the offer and its (Yes/No) on one line:\n" << screen.Text();
  EXPECT_EQ(screen.RowText(row), offer);

  // No asks for a new name; only spaces end fireside without a word.
  ASSERT_TRUE(talk.Answer(offer, "n"));
  ASSERT_TRUE(talk.Answer("Enter your name: ", "     \r"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));
  const std::string after = PlainTail(talk.SinceLastAnswer(), 400);
  EXPECT_EQ(after.find("Saving information"), std::string::npos) << after;
  EXPECT_EQ(after.find("Thank you"), std::string::npos) << after;
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), earlier);
  EXPECT_FALSE(FileExists(dir.File("KERBLO.DAT"))) << "the game never ran";
}

TEST(ProgramFiresideVisit, SecondStartWithTheNameKeptFindsThePlayerAndAsksTheColoursAgain) {
  GameDirectory dir;
  const DoorInfo earlier = EarlierDoorFile();
  dir.Put("FIRESIDE.SYS", FormatDoorFile(earlier));
  std::vector<PlayerRecord> players{LevelPlayer("Pat Jones", 1, 3, 1, 4, 9),
                                    LevelPlayer("John Smith", 3, 4, 2, 30, 12)};
  players[1].Experience = 3;
  WriteRecordFile(dir.File("KERBLO.DAT"), players);
  const std::string records = dir.Get("KERBLO.DAT");
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  ASSERT_TRUE(talk.Answer("The name John Smith was found.  Use this? (Yes/No)", "y"));
  // Yes skips the name question; the colour test is asked again, and No gives
  // the game without ANSI.
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "n"));
  EXPECT_FALSE(screen.Seen("Enter your name: "));
  ASSERT_TRUE(fireside->WaitForText("Loading information for John Smith...Done!"));
  ASSERT_TRUE(fireside->WaitForText("[**] MAIN MENU:"));
  fireside->Type("q");
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));

  // The hand-edited values stay; only the colour answer is new.
  DoorInfo expected = earlier;
  expected.GraphicsMode = "NG";
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), FormatDoorFile(expected));
  // The player was found, not added, and saved as it was.
  EXPECT_EQ(dir.Get("KERBLO.DAT"), records);
  // Fireside-run visits end normally, so the bulletins are written for both.
  EXPECT_TRUE(BulletinsList(dir, players));
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(ProgramFiresideInstalled, PlaysInTheDataDirectoryWithTheInstalledGameAndHelpText) {
  ScratchDir prefix;
  const ProgramOutcome installed = RunProgram(
      KERBLO_CMAKE, {"--install", KERBLO_BINARY_DIR, "--prefix", prefix.Path().string()});
  ASSERT_EQ(installed.dos_error, 0);
  ASSERT_EQ(installed.exit_code, 0) << "cmake --install into " << prefix.Path();

  ScratchDir start;      // where the player happens to be: no kerblo here
  ScratchDir data_home;  // the player's XDG_DATA_HOME; kerblo/ is not made yet
  const fs::path data = data_home.Path() / "kerblo";
  PtySession::Options options;
  options.program = prefix.File("games/fireside");
  options.working_directory = start.Path().string();
  options.env = {{"XDG_DATA_HOME", data_home.Path().string()}};
  std::string error;
  auto fireside = PtySession::Start(options, &error);
  ASSERT_NE(fireside, nullptr) << error;
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  ASSERT_TRUE(talk.Answer("Enter your name: ", "pat jones\r"));
  ASSERT_TRUE(talk.Answer("Pat Jones, is that correct? (Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "y"));
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(screen.Seen("Creating information for first time player!"));

  // A whole game, to its score.
  constexpr int kLevel = 4;
  ScriptedPlayer player(*fireside, {.level = '0' + kLevel, .graphic_hand = false});
  std::int32_t score = 0;
  ASSERT_TRUE(PlayWholeGame(player, score, seconds(20)));

  // The help text is the installed one: its first page, then back to the menu.
  player.LeaveGameOver(talk);
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "h"));
  ASSERT_TRUE(talk.Answer("Continue? (Yes/No)", "n"));
  EXPECT_TRUE(screen.Seen("HOW TO PLAY CHAMPIONSHIP KERBLO")) << screen.Text();
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "q"));
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));

  // The data directory was made private to the player, and holds the visit.
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0) << data;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700 & ~CurrentUmask());
  DoorInfo written = LauncherDefaults("Pat Jones");
  written.GraphicsMode = "GR";
  EXPECT_EQ(ReadWhole(data / "FIRESIDE.SYS"), FormatDoorFile(written));
  EXPECT_EQ(Describe(ReadRecordFile((data / "KERBLO.DAT").string())),
            Describe(std::vector<PlayerRecord>{AfterGames("Pat Jones", kLevel, {score})}));
  EXPECT_TRUE(BulletinsList(data, {AfterGames("Pat Jones", kLevel, {score})}));
  EXPECT_TRUE(fs::is_symlink(data / "how2play.doc"));
  EXPECT_EQ(fs::read_symlink(data / "how2play.doc"),
            (prefix.Path() / "share" / "kerblo" / "how2play.doc").lexically_normal());
  // Nothing at all where it was started.
  EXPECT_EQ(Entries(start.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kerblo::testing
