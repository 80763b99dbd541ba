// The launcher's test for its door file on disk.
#include "launcher/door_file_store.h"

#include <gtest/gtest.h>

#include "support/hostile_files.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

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
    share.OpenMode = 0x41;  // left over from some other open
    EXPECT_EQ(FileExists(c.name, share), c.exists) << c.name;
    // An empty name is refused before any open.
    EXPECT_EQ(share.OpenMode, c.name.empty() ? 0x41 : 2) << c.name;
  }
}

TEST(FileExists, ANameTakenByNoRegularFileIsThereForTheReaderToRefuse) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    ScratchDir dir;
    ASSERT_TRUE(testing::MakeHostileFile(dir, "FIRESIDE.SYS", file.kind)) << file.what;
    ShareState share;
    EXPECT_TRUE(FileExists(dir.File("FIRESIDE.SYS"), share)) << file.what;
    EXPECT_EQ(share.OpenMode, 2) << file.what;
  }
}

}  // namespace
}  // namespace kerblo
