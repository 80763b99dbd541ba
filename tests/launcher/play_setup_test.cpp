// tools/play-setup: the programs and the help file copied into the play
// directory, the player's own files left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the script through the shell with the scratch directory's build and play paths and the
// given source as its three arguments. The arguments are single-quoted, so a path with spaces
// stays one word, but a path must not itself contain a single quote.
int RunSetup(const ScratchDir& dir, const std::string& source) {
  const std::string command = std::string("'") + KERBLO_SOURCE_DIR + "/tools/play-setup' '" +
                              dir.File("build") + "' '" + dir.File("play") + "' '" + source +
                              "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, hence the macros. -1 stands for a shell
  // that did not exit normally and cannot be mistaken for a real code, which lies in 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PutProgram(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir.File("build/src/programs"));
  dir.Put("build/src/programs/" + name, bytes);
  // Replaces the mode with owner read, write and execute, so the execute bit checked on the copy
  // has a source to come from.
  fs::permissions(dir.File("build/src/programs/" + name), fs::perms::owner_all);
}

TEST(PlaySetup, CopiesProgramsAndHelpAndKeepsThePlayersFiles) {
  ScratchDir dir;
  PutProgram(dir, "kerblo", "game v2");
  PutProgram(dir, "fireside", "launcher v2");
  fs::create_directories(dir.File("source/data"));
  dir.Put("source/data/how2play.doc", "help v2");
  fs::create_directories(dir.File("play"));
  // An older copy is already in place, so the run has to overwrite it: "game v1" must read "game
  // v2" afterwards.
  dir.Put("play/kerblo", "game v1");
  dir.Put("play/KERBLO.DAT", "record");
  dir.Put("play/KERBLO.BBS", "bulletin");
  dir.Put("play/FIRESIDE.SYS", "door file");

  ASSERT_EQ(RunSetup(dir, dir.File("source")), 0);
  EXPECT_EQ(dir.Get("play/kerblo"), "game v2");
  EXPECT_EQ(dir.Get("play/fireside"), "launcher v2");
  EXPECT_EQ(dir.Get("play/how2play.doc"), "help v2");
  EXPECT_EQ(dir.Get("play/KERBLO.DAT"), "record");
  EXPECT_EQ(dir.Get("play/KERBLO.BBS"), "bulletin");
  EXPECT_EQ(dir.Get("play/FIRESIDE.SYS"), "door file");
  EXPECT_NE(fs::status(dir.File("play/fireside")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // The six are the two programs, the help file and the player's three files; directory_iterator
  // skips "." and "..".
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("play")), fs::directory_iterator()), 6)
      << "no temporary files left behind";
}

TEST(PlaySetup, HelpFileIsOptionalButProgramsAreNot) {
  ScratchDir dir;
  PutProgram(dir, "kerblo", "game");
  PutProgram(dir, "fireside", "launcher");
  // The play directory is not made beforehand here, so the script has to create it as well as do
  // without the help file.
  EXPECT_EQ(RunSetup(dir, dir.File("no-source")), 0);
  EXPECT_TRUE(fs::exists(dir.File("play/fireside")));
  EXPECT_FALSE(fs::exists(dir.File("play/how2play.doc")));

  // The copy made by the first run is still in the play directory; it is the program missing from
  // the build that has to make the second run fail.
  fs::remove(dir.File("build/src/programs/kerblo"));
  EXPECT_NE(RunSetup(dir, dir.File("no-source")), 0);
}

}  // namespace
}  // namespace kerblo
