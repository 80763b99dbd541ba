// Finding the door file a path means: as it stands, in another letter case (one
// match only), in $SBBSNODE for a relative path, and a directory's door files in
// their order; and what the sysop is told when there is none.
#include "doorfile/door_file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

// Runs a search from inside dir, as the door runs in the board's door directory.
class InDirectory {
 public:
  // The old directory is stored before the change, since it could not be found out afterwards. The
  // working directory belongs to the whole process, so relative paths elsewhere in it shift too
  // while this object lives.
  explicit InDirectory(const std::filesystem::path& dir)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Declared after its ScratchDir, the object is destroyed first, so the process has left the
  // directory before that goes.
  ~InDirectory() { std::filesystem::current_path(before_); }
  // A copy would change the directory back a second time, at a moment of its own.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

// An exact match wins even though the other file differs from it only in case. The test needs a
// file system that tells the two names apart. A relative path comes back relative, as it was
// given.
TEST(FindDoorFile, APathThatExistsIsTakenAsItStands) {
  ScratchDir dir;
  dir.Put("DOOR.SYS", "COM1:\r\n");
  dir.Put("door.sys", "COM2:\r\n");
  EXPECT_EQ(FindDoorFile(dir.File("DOOR.SYS"), "").path, dir.File("DOOR.SYS"));
  InDirectory here(dir.Path());
  EXPECT_EQ(FindDoorFile("door.sys", "/nonexistent").path, "door.sys");
}

TEST(FindDoorFile, AMissingNameIsFoundInAnotherLetterCaseWhenOnlyOneMatches) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "node1");
  dir.Put("node1/door.sys", "COM1:\r\n");
  // The path found keeps the directory as given and takes the file's name from the disk, so it can
  // be opened directly.
  EXPECT_EQ(FindDoorFile(dir.File("node1/DOOR.SYS"), "").path, dir.File("node1/door.sys"));
  {
    // The inner block ends the stay in node1 before the checks that follow.
    InDirectory here(dir.Path() / "node1");
    EXPECT_EQ(FindDoorFile("Door.Sys", "").path, "door.sys");
  }
  // Only the file's own name is matched in another case, not its directory's.
  EXPECT_EQ(FindDoorFile(dir.File("NODE1/door.sys"), "").path, "");

  // Two names that differ from it only in case: which one is meant is unknown.
  dir.Put("node1/DOOR.sys", "COM2:\r\n");
  const std::string given = dir.File("node1/DOOR.SYS");
  const DoorFileSearch search = FindDoorFile(given, "");
  EXPECT_EQ(search.path, "");
  EXPECT_EQ(search.failure.exit_code, 1);
  EXPECT_EQ(search.failure.message, "\xfe Unable to open \"" + given + "\".");
  // The names appear in a fixed order, capitals first, although door.sys was created earlier; a
  // directory listing itself promises no order.
  EXPECT_EQ(search.failure.reason,
            "  \"" + given + "\" names no file: DOOR.sys and door.sys exist.");
}

TEST(FindDoorFile, ARelativePathNotFoundIsLookedForInTheNodeDirectory) {
  ScratchDir board;
  ScratchDir node;
  node.Put("chain.txt", "27\r\n");
  std::filesystem::create_directory(node.Path() / "sub");
  node.Put("sub/DOOR.SYS", "COM1:\r\n");
  // The second argument takes the place of $SBBSNODE, so the test need not touch the environment.
  const std::string node_dir = node.Path().string();
  InDirectory here(board.Path());
  EXPECT_EQ(FindDoorFile("chain.txt", node_dir).path, node.File("chain.txt"));
  EXPECT_EQ(FindDoorFile("CHAIN.TXT", node_dir).path, node.File("chain.txt"));
  // The directory's trailing slash must not alter the path found, and a subdirectory in the given
  // path is kept below the node directory.
  EXPECT_EQ(FindDoorFile("sub/door.sys", node_dir + "/").path, node.File("sub/DOOR.SYS"));
  // A file in the door's own directory comes first.
  board.Put("CHAIN.TXT", "28\r\n");
  // The board's file matches exactly and the node's only in another case, but the current
  // directory is tried first in any event.
  EXPECT_EQ(FindDoorFile("CHAIN.TXT", node_dir).path, "CHAIN.TXT");

  // An absolute path is not looked for elsewhere; nor is anything without $SBBSNODE.
  const std::string absolute = board.File("DOOR.SYS");
  EXPECT_EQ(FindDoorFile(absolute, node_dir).failure.reason,
            "  \"" + absolute + "\" names no file.");
  EXPECT_EQ(FindDoorFile("DOOR32.SYS", "").failure.reason, "  \"DOOR32.SYS\" names no file.");
  // The node directory is mentioned only when it was really searched, so the sysop sees which
  // places were tried.
  EXPECT_EQ(FindDoorFile("DOOR32.SYS", node_dir).failure.reason,
            "  \"DOOR32.SYS\" names no file, here or in $SBBSNODE (" + node_dir + ").");
}

// A DORINFOn other than DORINFO1 counts only if it is the single one. With DORINFO2 and DORINFO3
// both present neither is chosen, and the search goes on to CHAIN.TXT or fails.
TEST(FindDoorFile, ADirectoryIsSearchedForItsDoorFilesInOrder) {
  const struct {
    const char* what;
    std::vector<const char*> files;
    const char* found;  // nullptr: none
  } cases[] = {
      {"every kind", {"chain.txt", "DORINFO1.DEF", "door.sys", "DOOR32.SYS"}, "DOOR32.SYS"},
      {"DOOR.SYS before DORINFO", {"CHAIN.TXT", "dorinfo1.def", "Door.Sys"}, "Door.Sys"},
      {"DORINFO1 before another node's", {"DORINFO3.DEF", "DORINFO1.DEF"}, "DORINFO1.DEF"},
      {"the one DORINFOn", {"CHAIN.TXT", "dorinfoa.def", "README"}, "dorinfoa.def"},
      {"two DORINFOn: CHAIN.TXT", {"DORINFO2.DEF", "DORINFO3.DEF", "CHAIN.TXT"}, "CHAIN.TXT"},
      {"CHAIN.TXT alone", {"Chain.Txt"}, "Chain.Txt"},
      {"the exact name before its case", {"door.sys", "DOOR.SYS"}, "DOOR.SYS"},
      {"two DORINFOn alone", {"DORINFO2.DEF", "DORINFO3.DEF"}, nullptr},
      {"no door file", {"KERBLO.DAT", "DOOR.BAK"}, nullptr},
      {"empty", {}, nullptr},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "node1");
    // The contents are no valid door file of any kind: the choice rests on names alone.
    for (const char* file : c.files) dir.Put(std::string("node1/") + file, "x");
    const std::string given = dir.File("node1");
    // Both spellings must lead to the same file, but a failure quotes the path as it was typed,
    // slash included.
    for (const std::string& path : {given, given + "/"}) {
      const DoorFileSearch search = FindDoorFile(path, "");
      if (c.found != nullptr) {
        EXPECT_EQ(search.path, dir.File(std::string("node1/") + c.found)) << c.what;
        continue;
      }
      EXPECT_EQ(search.path, "") << c.what;
      EXPECT_EQ(search.failure.exit_code, 1) << c.what;
      EXPECT_EQ(search.failure.message, "\xfe Unable to open \"" + path + "\".") << c.what;
      EXPECT_EQ(search.failure.reason,
                "  \"" + path +
                    "\" is a directory holding none of DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, "
                    "DORINFOn.DEF and CHAIN.TXT, in any letter case.")
          << c.what;
    }
  }
}

TEST(OpenFailureReason, SaysWhatThePathIs) {
  ScratchDir dir;
  dir.Put("DOOR.SYS", "COM1:\r\n");
  // Opening a FIFO for reading waits for a writer, so its kind has to be found without a plain
  // open.
  ASSERT_EQ(::mkfifo(dir.File("FIFO.SYS").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path() / "node1");
  EXPECT_EQ(OpenFailureReason(dir.File("NONE.SYS"), 2),
            "  \"" + dir.File("NONE.SYS") + "\" names no file.");
  // What the path is counts before the error number: code 5 gives three different reasons here,
  // for a directory, a FIFO and a regular file.
  EXPECT_EQ(OpenFailureReason(dir.File("node1"), 5),
            "  \"" + dir.File("node1") + "\" is a directory.");
  EXPECT_EQ(OpenFailureReason(dir.File("FIFO.SYS"), 5),
            "  \"" + dir.File("FIFO.SYS") + "\" is no regular file (a FIFO, socket or device).");
  EXPECT_EQ(OpenFailureReason(dir.File("DOOR.SYS"), 5),
            "  \"" + dir.File("DOOR.SYS") + "\" cannot be read (access denied).");
  // Code 4 has no wording of its own and is reported by its number.
  EXPECT_EQ(OpenFailureReason(dir.File("DOOR.SYS"), 4),
            "  \"" + dir.File("DOOR.SYS") + "\" cannot be opened (DOS error 4).");
}

}  // namespace
}  // namespace kerblo
