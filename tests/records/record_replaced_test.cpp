// KERBLO.DAT replaced whole under a handle that was opened before: the
// bulletins' reading holds the writers' lock of the file the name holds now,
// not of the one it held when the turn began.
#include <gtest/gtest.h>

#include <cstdio>

#include "records/bulletin_turn.h"
#include "records/record_file.h"
#include "sharedfile/shared_file.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

// True when a node could take the writers' lock of the file under path now.
bool WritersLockFree(const std::string& path) {
  ShareState share;
  SelectShareMode(ShareWrite, share);
  const DosHandle handle = DosOpen(path, share.OpenMode, share);
  EXPECT_NE(handle, kNoHandle);
  const bool free = DosTryLock(handle, kRecordWritersLock.offset, kRecordWritersLock.length, share);
  int ignored = 0;
  DosClose(handle, ignored);
  return free;
}

TEST(RecordFileReplaced, TheBulletinsReadingLocksTheFileInPlaceNow) {
  ScratchDir dir;
  ShareState share;
  const RecordFiles files{dir.Path().string(), share};
  testing::WriteRecordFile(files.RecordPath(), {testing::Player("Before", 1)});
  BulletinTurn turn(files);
  ASSERT_TRUE(turn.BecomeNextReader());
  // The sysop's tool puts a new file in place, as it does, by a rename.
  testing::WriteRecordFile(dir.File("replacement"), {testing::Player("After", 2)});
  ASSERT_EQ(std::rename(dir.File("replacement").c_str(), files.RecordPath().c_str()), 0);

  turn.StartReading();
  EXPECT_FALSE(WritersLockFree(files.RecordPath())) << "a save could change the file being read";
  turn.EndReading();
  EXPECT_TRUE(WritersLockFree(files.RecordPath()));
}

}  // namespace
}  // namespace kerblo
