// Sharing modes by DOS version, the Dos* handle operations on real files and
// their DOS error numbers, and byte-range locks between descriptors.
#include "sharedfile/shared_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "support/hostile_files.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

// Tests the file calls from the outside, by results and error numbers. Two tables of plain values
// come first; the later tests work on files, mostly in a scratch directory of their own. Failures
// come back by two routes: calls handed a ShareState leave the DOS number in its ShareError, while
// reads, writes, seeks, closes and the Os locks put it in an int error argument. Many tests seed
// these with an odd value first, so that a call which leaves them alone can be told from one which
// sets them.
TEST(SelectShareMode, PicksTheColumnOfTheDosVersion) {
  const struct {
    std::uint8_t kind;
    std::uint8_t dos3;
    // Under DOS 2 just the low access bits of the DOS 3 mode remain: 0x20 becomes 0, 0x11 becomes
    // 1 and 0x41 becomes 1.
    std::uint8_t dos2;
  } cases[] = {
      {ShareReadDenyWrite, 0x20, 0}, {ShareWriteDenyAll, 0x11, 1}, {ShareNormal, 2, 2},
      {ShareRead, 0x40, 0},          {ShareWrite, 0x41, 1},
  };
  for (const auto& c : cases) {
    ShareState dos330;
    dos330.DosMajorVersion = 3;  // DOS 3.30
    SelectShareMode(c.kind, dos330);
    // The cast makes a failure print the kind as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(dos330.OpenMode, c.dos3) << int{c.kind};
    ShareState dos211;
    dos211.DosMajorVersion = 2;  // DOS 2.11
    SelectShareMode(c.kind, dos211);
    EXPECT_EQ(dos211.OpenMode, c.dos2) << int{c.kind};
  }
}

// Puts 0x40 in OpenMode first, so an unknown kind has something to spoil. The state keeps its
// default DOS version, which must therefore select the DOS 3 column: under DOS 2 ShareRead would
// give 0.
TEST(SelectShareMode, KindAboveFourChangesNothing) {
  ShareState state;
  SelectShareMode(ShareRead, state);
  SelectShareMode(5, state);
  EXPECT_EQ(state.OpenMode, 0x40);
  SelectShareMode(255, state);
  EXPECT_EQ(state.OpenMode, 0x40);
}

// The call matters as much as the errno. EACCES is 5 on an open but 33 on a lock, and EIO is 100
// on a read or open but 101 on a write or close.
TEST(DosErrorFromErrno, MapsTheListedErrors) {
  const struct {
    int err;
    FileCall call;
    int dos;
  } cases[] = {
      {ENOENT, FileCall::kOpen, 2},    {ENOTDIR, FileCall::kOpen, 3},
      {EMFILE, FileCall::kOpen, 4},    {ENFILE, FileCall::kWrite, 4},
      {EACCES, FileCall::kOpen, 5},    {EPERM, FileCall::kWrite, 5},
      {EROFS, FileCall::kWrite, 5},    {EISDIR, FileCall::kOpen, 5},
      {EBADF, FileCall::kRead, 6},     {ENOMEM, FileCall::kOpen, 8},
      {EAGAIN, FileCall::kLock, 33},   {EACCES, FileCall::kLock, 33},
      {EAGAIN, FileCall::kRead, 33},   {EIO, FileCall::kRead, 100},
      {EIO, FileCall::kOpen, 100},     {EIO, FileCall::kWrite, 101},
      {EIO, FileCall::kClose, 101},    {ENOSPC, FileCall::kWrite, 101},
      {ENOSPC, FileCall::kClose, 101}, {EFBIG, FileCall::kWrite, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.call), c.dos) << c.err << " call " << int(c.call);
  }
}

TEST(DosOpen, FailuresGiveTheirDosErrorInShareError) {
  ScratchDir dir;
  dir.Put("plain", "x");
  std::filesystem::create_directory(dir.Path() / "folder");
  // A missing folder gives 2 just as a missing file does, because the system reports ENOENT for
  // both. Error 3 needs a path that runs through something that is not a folder.
  const struct {
    std::string path;
    std::uint8_t mode;
    std::uint16_t error;
  } cases[] = {
      {dir.File("missing"), 0x40, 2}, {dir.File("nowhere/file"), 2, 2},
      {dir.File("plain/file"), 0, 3},  // a file where a folder should be
      {dir.File("folder"), 2, 5},      // a folder opened for writing
      {dir.File("plain"), 3, 12},      // access code 3 does not exist
  };
  for (const auto& c : cases) {
    // A fresh state for each row keeps one row's error from satisfying the next.
    ShareState state;
    EXPECT_EQ(DosOpen(c.path, c.mode, state), kNoHandle) << c.path;
    EXPECT_EQ(state.ShareError, c.error) << c.path;
  }
}

// Opening a FIFO in the ordinary way blocks until the other end is opened, so a break in this rule
// can show as a test that hangs and not as a failed expectation.
TEST(DosOpen, ReadingTakesRegularFilesOnlyAndNeverWaits) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    // The name f is used for each kind, so each needs an empty directory.
    ScratchDir dir;
    ASSERT_TRUE(testing::MakeHostileFile(dir, "f", file.kind)) << file.what;
    const bool special = testing::IsSpecial(file.kind);
    EXPECT_EQ(DosIsSpecialFile(dir.File("f")), special) << file.what;
    for (const std::uint8_t mode :
         std::initializer_list<std::uint8_t>{0x00, 0x40, 0x02}) {  // read, shared read, read/write
      ShareState state;
      const DosHandle handle = DosOpen(dir.File("f"), mode, state);
      if (!special) {
        // The sparse file is a plain file.
        EXPECT_NE(handle, kNoHandle) << file.what;
        int error = 0;
        DosClose(handle, error);
        continue;
      }
      EXPECT_EQ(handle, kNoHandle) << file.what << " mode " << int{mode};
      EXPECT_EQ(state.ShareError, kDosAccessDenied) << file.what << " mode " << int{mode};
    }
  }
  // Writing only never waits for a FIFO's reader either.
  ScratchDir dir;
  // This FIFO has no reader, so a blocking open for writing would wait here for good.
  ASSERT_TRUE(testing::MakeHostileFile(dir, "fifo", testing::HostileKind::kFifo));
  ShareState state;
  EXPECT_EQ(DosOpen(dir.File("fifo"), 0x41, state), kNoHandle);
  EXPECT_EQ(state.ShareError, kDosAccessDenied);
  // A missing path is not special.
  EXPECT_FALSE(DosIsSpecialFile(dir.File("missing")));
}

TEST(DosOpen, ClearsShareErrorAndHonoursTheAccessPart) {
  ScratchDir dir;
  dir.Put("f", "abc");
  ShareState state;
  // A leftover error that a successful open must wipe.
  state.ShareError = 32;
  const DosHandle reader = DosOpen(dir.File("f"), 0x40, state);  // shared read
  ASSERT_NE(reader, kNoHandle);
  EXPECT_EQ(state.ShareError, 0);
  int error = 0;
  DosWrite(reader, "z", 1, error);
  EXPECT_EQ(error, kDosBadHandle);  // not opened for writing
  char buffer[8];
  // Eight bytes are asked for and the file holds three, so a short count at the end of the file is
  // no error. The call also clears the bad-handle number left by the write.
  EXPECT_EQ(DosRead(reader, buffer, sizeof buffer, error), 3);
  EXPECT_EQ(error, 0);
  DosClose(reader, error);
  EXPECT_EQ(error, 0);

  const DosHandle writer = DosOpen(dir.File("f"), 0x41, state);  // shared write
  ASSERT_NE(writer, kNoHandle);
  EXPECT_EQ(DosRead(writer, buffer, sizeof buffer, error), -1);
  EXPECT_EQ(error, kDosBadHandle);
  DosWrite(writer, "XY", 2, error);
  EXPECT_EQ(error, 0);
  DosClose(writer, error);
  // Two bytes written at the start replace ab and leave c, so opening for writing does not empty
  // the file.
  EXPECT_EQ(dir.Get("f"), "XYc");
}

TEST(DosCreate, EmptiesAndLeavesShareErrorAloneOnSuccess) {
  ScratchDir dir;
  dir.Put("f", "old contents");
  ShareState state;
  state.ShareError = 2;
  const DosHandle handle = DosCreate(dir.File("f"), state);
  ASSERT_NE(handle, kNoHandle);
  // Unlike DosOpen, a successful create leaves the old number standing, so zero cannot be expected
  // after it.
  EXPECT_EQ(state.ShareError, 2);
  int error = 0;
  DosClose(handle, error);
  EXPECT_EQ(dir.Get("f"), "");

  EXPECT_EQ(DosCreate(dir.File("nowhere/f"), state), kNoHandle);
  EXPECT_EQ(state.ShareError, 2);
  // Here f is a file used as a folder. The number moves from 2 to 3, which shows that a failed
  // create does store its error.
  EXPECT_EQ(DosCreate(dir.File("f/g"), state), kNoHandle);
  EXPECT_EQ(state.ShareError, 3);
}

// An existing file is no failure for this call: it yields a usable handle and the contents stay. A
// missing file is created.
TEST(DosCreateNew, KeepsAnExistingFile) {
  ScratchDir dir;
  dir.Put("f", "keep");
  ShareState state;
  DosHandle handle = DosCreateNew(dir.File("f"), state);
  ASSERT_NE(handle, kNoHandle);
  int error = 0;
  DosClose(handle, error);
  EXPECT_EQ(dir.Get("f"), "keep");
  handle = DosCreateNew(dir.File("new"), state);
  ASSERT_NE(handle, kNoHandle);
  DosClose(handle, error);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "new"));
}

TEST(DosHandleOps, SeekReadWriteTruncateAndTheirFailures) {
  ScratchDir dir;
  ShareState state;
  const DosHandle handle = DosCreate(dir.File("f"), state);
  ASSERT_NE(handle, kNoHandle);
  int error = 0;
  DosWrite(handle, "0123456789", 10, error);
  // The third argument is the method: 0 counts from the start, 1 from the current position, 2 from
  // the end. The ten bytes put the end at 10; then 4 from the start and 2 onward gives 6, which
  // leaves four bytes to read.
  EXPECT_EQ(DosSeek(handle, 0, 2, error), 10);
  EXPECT_EQ(DosSeek(handle, 4, 0, error), 4);
  EXPECT_EQ(DosSeek(handle, 2, 1, error), 6);
  char buffer[16] = {};
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, error), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  DosTruncate(handle, 3, error);
  EXPECT_EQ(error, 0);
  // The read left the position at 10, past the new end, so the size is asked for by seeking to the
  // end again.
  EXPECT_EQ(DosSeek(handle, 0, 2, error), 3);
  EXPECT_EQ(DosSeek(handle, -10, 0, error), -1);
  EXPECT_NE(error, 0);
  EXPECT_EQ(DosSeek(handle, 0, 3, error), -1);
  EXPECT_EQ(error, 1);  // no such method
  DosClose(handle, error);
  EXPECT_EQ(error, 0);
  // Nothing is opened between the two closes, so the old handle cannot have come to mean another
  // file.
  DosClose(handle, error);
  EXPECT_EQ(error, kDosBadHandle);
  EXPECT_EQ(DosRead(handle, buffer, 1, error), -1);
  EXPECT_EQ(error, kDosBadHandle);
}

TEST(DosWrite, FullDiskIsADiskWriteError) {
  ShareState state;
  // On Linux this device opens normally and fails each write with ENOSPC, which gives a full disk
  // without filling one.
  const DosHandle handle = DosOpen("/dev/full", 1, state);
  ASSERT_NE(handle, kNoHandle);
  int error = 0;
  DosWrite(handle, "text", 4, error);
  EXPECT_EQ(error, kDosWriteFault);
  DosClose(handle, error);
}

TEST(DosFileWritten, IsTheMomentOfTheLastWrite) {
  ScratchDir dir;
  dir.Put("f", "x");
  // Three days back less 17 seconds is 259183 seconds ago, far enough from now that the time of
  // creation or opening could not pass for it. Whole seconds allow an exact comparison.
  const std::time_t stamp = std::time(nullptr) - std::time_t{3} * 86400 + 17;
  const auto when =
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(stamp));
  std::filesystem::last_write_time(dir.Path() / "f", when);
  ShareState state;
  const DosHandle handle = DosOpen(dir.File("f"), 0, state);
  ASSERT_NE(handle, kNoHandle);
  std::int64_t seconds = -1;
  EXPECT_TRUE(DosFileWritten(handle, seconds));
  EXPECT_EQ(seconds, stamp);
  int error = 0;
  DosClose(handle, error);
  EXPECT_FALSE(DosFileWritten(handle, seconds));
}

// Classic POSIX record locks would fail this test: they do not conflict within one process, and
// closing any descriptor of the file drops them. The locks must belong to the open file itself.
TEST(DosLock, ConflictsAcrossDescriptorsAndSurvivesClosingAnother) {
  ScratchDir dir;
  dir.Put("f", std::string(100, 'r'));
  ShareState state;
  const DosHandle holder = DosOpen(dir.File("f"), 2, state);
  const DosHandle other = DosOpen(dir.File("f"), 2, state);
  ASSERT_NE(holder, kNoHandle);
  ASSERT_NE(other, kNoHandle);
  state.ShareError = 99;
  // Action 0 locks and 1 unlocks. Offset 10 and length 20 cover bytes 10 to 29, so byte 25
  // conflicts below and byte 30 is the first free one.
  ASSERT_TRUE(DosLock(holder, 0, 10, 20, state));
  EXPECT_EQ(state.ShareError, 0);

  // Closing another descriptor of the same file does not drop the lock.
  const DosHandle passer_by = DosOpen(dir.File("f"), 0, state);
  int error = 0;
  DosClose(passer_by, error);

  EXPECT_FALSE(OsLock(other, 25, 1, /*wait=*/false, error));
  EXPECT_EQ(error, kDosLockViolation);
  EXPECT_TRUE(OsLock(other, 30, 5, /*wait=*/false, error));  // next to it: free
  EXPECT_TRUE(OsUnlock(other, 30, 5, error));

  EXPECT_FALSE(DosLock(holder, 7, 10, 20, state));
  EXPECT_EQ(state.ShareError, 1);  // no such action

  // A lock wait lasts until the holder lets go.
  std::atomic<bool> released{false};
  std::atomic<bool> got_it_early{false};
  std::thread waiter([&] {
    // The thread needs its own state, since the main thread passes the other one to DosLock at the
    // same time.
    ShareState waiter_state;
    // Byte 15 lies in the held range. DosLock takes no wait flag and blocks, unlike the OsLock
    // calls above.
    const bool locked = DosLock(other, 0, 15, 1, waiter_state);
    got_it_early = !released.load();
    EXPECT_TRUE(locked);
  });
  // Gives the waiter time to reach the lock; a thread that starts late cannot fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Must be set before the unlock. The other way round, the waiter could wake and read false
  // although it had waited properly.
  released = true;
  EXPECT_TRUE(DosLock(holder, 1, 10, 20, state));
  // The join comes before the result is read and before the handle the thread uses is closed.
  waiter.join();
  EXPECT_FALSE(got_it_early);
  DosClose(holder, error);
  DosClose(other, error);
}

}  // namespace
}  // namespace kerblo
