// fireside as a package installs it: started from a directory with no kerblo of
// its own, it plays in the player's data directory with the installed kerblo and
// help text, and leaves the directory it was started from as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "platform/run_program.h"
#include "support/bulletin_reader.h"
#include "support/dialogue.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/record_fixture.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const char kMenu[] = "[**] MAIN MENU: ";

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
  const ProgramOutcome installed =
      RunProgram(KERBLO_CMAKE, {"--install", KERBLO_BINARY_DIR, "--prefix", prefix.Path().string()});
  ASSERT_EQ(installed.dos_error, 0);
  ASSERT_EQ(installed.exit_code, 0) << "cmake --install into " << prefix.Path();

  ScratchDir start;       // where the player happens to be: no kerblo here
  ScratchDir data_home;   // the player's XDG_DATA_HOME; kerblo/ is not made yet
  const fs::path data = data_home.Path() / "kerblo";
  PtySession::Options options;
  options.program = prefix.File("bin/fireside");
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
  ASSERT_TRUE(talk.WaitFor(kMenu));
  EXPECT_TRUE(screen.Seen("Creating information for first time player!"));

  // A whole game, to its score.
  constexpr int kLevel = 4;
  ScriptedPlayer player(*fireside, {.level = '0' + kLevel, .graphic_hand = false});
  std::int32_t score = 0;
  ASSERT_TRUE(PlayWholeGame(player, score, seconds(20)));

  // The help text is the installed one: its first page, then back to the menu.
  talk.Mark();
  fireside->Type(" ");
  ASSERT_TRUE(talk.Answer(kMenu, "h"));
  ASSERT_TRUE(talk.Answer("Continue? (Yes/No)", "n"));
  EXPECT_TRUE(screen.Seen("HOW TO PLAY CHAMPIONSHIP KERBLO")) << screen.Text();
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMenu, "q"));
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
