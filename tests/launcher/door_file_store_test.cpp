// The launcher's test for its door file on disk.
#include "launcher/door_file_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/hostile_files.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

// Covers the three parts of the door file's life on disk: asking whether a name is there, listing
// the names to try, and writing a file for one game. FileExists reports through its result and
// through the OpenMode left in the share state. DoorFileNames gives the candidates in order, and
// WriteForGame takes the first that no running game holds and returns it in its last argument. A
// name stays held until GameEnded is called on the same store.
TEST(FileExists, OpensForReadingAndLeavesTheNormalMode) {
  ScratchDir dir;
  dir.Put("FIRESIDE.SYS", "COM0:\r\n");
  dir.Put("EMPTY.SYS", "");
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {dir.File("FIRESIDE.SYS"), true},
      {dir.File("EMPTY.SYS"), true},
      {dir.File("fireside.sys"), false},  // names are exact, case included
      {dir.File("MISSING.SYS"), false},
      {dir.File("nodir/FIRESIDE.SYS"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    ShareState share;
    // Differs from the 2 expected after an open, so a mode that was reset and one left untouched
    // can be told apart.
    share.OpenMode = 0x41;  // left over from some other open
    EXPECT_EQ(FileExists(c.name, share), c.exists) << c.name;
    // An empty name is refused before any open.
    EXPECT_EQ(share.OpenMode, c.name.empty() ? 0x41 : 2) << c.name;
  }
}

// Being there does not mean being readable: every kind counts as present. Each gets a fresh
// directory because they all use the same name.
TEST(FileExists, ANameTakenByNoRegularFileIsThereForTheReaderToRefuse) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    ScratchDir dir;
    ASSERT_TRUE(testing::MakeHostileFile(dir, "FIRESIDE.SYS", file.kind)) << file.what;
    ShareState share;
    EXPECT_TRUE(FileExists(dir.File("FIRESIDE.SYS"), share)) << file.what;
    EXPECT_EQ(share.OpenMode, 2) << file.what;
  }
}

TEST(DoorFileNames, FiresideSysFirstThenADigitForTheStemsLastLetter) {
  EXPECT_EQ(DoorFileNames("FIRESIDE.SYS"),
            (std::vector<std::string>{"FIRESIDE.SYS", "FIRESID2.SYS", "FIRESID3.SYS",
                                      "FIRESID4.SYS", "FIRESID5.SYS", "FIRESID6.SYS",
                                      "FIRESID7.SYS", "FIRESID8.SYS", "FIRESID9.SYS"}));
  // The dot belongs to the directory, so this name has no extension and the R of DOOR is what the
  // digit replaces.
  EXPECT_EQ(DoorFileNames("/a.b/DOOR").at(1), "/a.b/DOO2");
  // With nothing before the extension there is no letter to replace, so the given name is the only
  // candidate.
  EXPECT_EQ(DoorFileNames("/a.b/.SYS"), (std::vector<std::string>{"/a.b/.SYS"}));
}

// The files of a directory, by name.
std::vector<std::string> Entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order; sorting lets the result be compared
  // with a written list.
  std::sort(names.begin(), names.end());
  return names;
}

// Players differ only in name, so the CallerName read back shows whose file it is.
DoorInfo Player(const std::string& name) {
  DoorInfo info = LauncherDefaults(name);
  info.PortNumber = 1;
  return info;
}

TEST(FileDoorStore, EachLaunchersGameHasItsOwnFileWhileAnotherGameHoldsFiresideSys) {
  ScratchDir dir;
  ShareState share_a, share_b, share_c;
  // Three stores with share states of their own stand for three launchers, all within this one
  // process.
  FileDoorStore a(share_a), b(share_b), c(share_c);
  const std::string fireside = dir.File("FIRESIDE.SYS");
  std::string taken_a, taken_b, taken_c;
  ASSERT_TRUE(a.WriteForGame(fireside, Player("Ann Able"), taken_a).ok);
  EXPECT_EQ(taken_a, fireside) << "a launcher alone uses FIRESIDE.SYS";
  // The first store has not called GameEnded, so its name is passed over and the next candidate is
  // used.
  ASSERT_TRUE(b.WriteForGame(fireside, Player("Bob Baker"), taken_b).ok);
  EXPECT_EQ(taken_b, dir.File("FIRESID2.SYS"));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"FIRESID2.SYS", "FIRESIDE.SYS"}))
      << "no temporary is left";

  DoorInfo read;
  ASSERT_TRUE(a.Read(taken_a, read).ok);
  EXPECT_EQ(read.CallerName, "Ann Able");
  ASSERT_TRUE(b.Read(taken_b, read).ok);
  EXPECT_EQ(read.CallerName, "Bob Baker");

  // Once the first game has ended, FIRESIDE.SYS is free for the next one.
  a.GameEnded();
  // The old file is still in the directory, but nobody holds it, so its content is replaced by the
  // new player's.
  ASSERT_TRUE(c.WriteForGame(fireside, Player("Cy Cole"), taken_c).ok);
  EXPECT_EQ(taken_c, fireside);
  ASSERT_TRUE(c.Read(fireside, read).ok);
  EXPECT_EQ(read.CallerName, "Cy Cole");
  // A launcher running its game again keeps to a name that is free.
  b.GameEnded();
  // FIRESIDE.SYS now belongs to the third store, so the second launcher gets FIRESID2.SYS again.
  ASSERT_TRUE(b.WriteForGame(fireside, Player("Bob Baker"), taken_b).ok);
  EXPECT_EQ(taken_b, dir.File("FIRESID2.SYS"));
}

TEST(FileDoorStore, AFileThatCannotBeWrittenIsReportedByItsOwnName) {
  ScratchDir dir;
  ShareState share;
  FileDoorStore store(share);
  std::string taken;
  // The directory "nodir" is never created, so the write must fail.
  const std::string path = dir.File("nodir/FIRESIDE.SYS");
  const DoorFileResult result = store.WriteForGame(path, Player("Ann Able"), taken);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.message.find(path), std::string::npos) << result.message;
  // The message must speak of the file that was asked for and not show the name of a temporary.
  EXPECT_EQ(result.message.find(".tmp"), std::string::npos) << result.message;
}

}  // namespace
}  // namespace kerblo
