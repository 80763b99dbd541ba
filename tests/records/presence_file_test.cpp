// KERBLO.WHO: each visit takes a slot of its own and frees it; a slot left
// written by a process that has ended counts as free; a file that cannot be
// made leaves the visit unlisted; the tool's rename reaches the slot.
#include "records/presence_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/record_fixture.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

class PresenceFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> Listed() {
    std::vector<Presence> callers;
    int error = 0;
    EXPECT_TRUE(CallersInDoor(files, callers, error)) << error;
    std::vector<std::string> lines;
    for (const Presence& who : callers) {
      lines.push_back(std::to_string(who.node) + " " + who.name + " " + std::to_string(who.pid) +
                      " " + std::to_string(who.since));
    }
    return lines;
  }

  testing::ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
};

TEST_F(PresenceFileTest, EachVisitIsListedUntilItsSlotIsFreedAndFreedSlotsAreTakenAgain) {
  EXPECT_EQ(Listed(), std::vector<std::string>{}) << "no file yet: nobody in the door";
  PresenceSlot ann;
  PresenceSlot bob;
  ASSERT_TRUE(ann.Take(files, Presence{1, 101, 1700000000, "Ann"}));
  ASSERT_TRUE(bob.Take(files, Presence{7, 107, 1700000042, "Bob"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"1 Ann 101 1700000000", "7 Bob 107 1700000042"}));
  ann.Release();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"7 Bob 107 1700000042"}));
  PresenceSlot cat;
  ASSERT_TRUE(cat.Take(files, Presence{2, 102, 5, std::string(40, 'c')}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"2 " + std::string(30, 'c') + " 102 5",
                                                "7 Bob 107 1700000042"}))
      << "the freed first slot taken again, the name cut as records cut it";
  EXPECT_EQ(testing::ReadBytes(files.PathOf(kPresenceFileName)).size(), 128u);
  EXPECT_EQ(CallersNamed(files, "Bob").size(), 1u);
  EXPECT_EQ(CallersNamed(files, "Ann").size(), 0u);
}

TEST_F(PresenceFileTest, ASlotOfAProcessThatEndedWithoutFreeingItIsFree) {
  // A door killed in its visit: its slot stays written, its lock goes with it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ShareState child_share;
    PresenceSlot slot;
    const bool taken =
        slot.Take(RecordFiles{dir.Path().string(), child_share}, Presence{4, 44, 0, "Gone"});
    _exit(taken ? 0 : 1);  // no destructor runs: the slot is left written
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(testing::ReadBytes(files.PathOf(kPresenceFileName)), std::string(64, '\0'));
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  PresenceSlot next;
  ASSERT_TRUE(next.Take(files, Presence{5, 55, 0, "Next"}));
  EXPECT_EQ(Listed(), std::vector<std::string>{"5 Next 55 0"});
  EXPECT_EQ(testing::ReadBytes(files.PathOf(kPresenceFileName)).size(), 64u)
      << "the dead process's slot is the one taken";
}

TEST_F(PresenceFileTest, AFileThatCannotBeUsedLeavesTheVisitUnlisted) {
  // What a read-only directory or a full disk does to the door: no slot. A
  // directory or a FIFO in the file's place fails for every user, root too,
  // and neither may hold the visit up.
  const std::string path = files.PathOf(kPresenceFileName);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
    std::filesystem::remove(path);
    ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0644) : mkdir(path.c_str(), 0755), 0);
    PresenceSlot slot;
    EXPECT_FALSE(slot.Take(files, Presence{1, 1, 0, "Ann"}));
    EXPECT_FALSE(slot.Held());
    EXPECT_EQ(slot.NameNow(), std::nullopt);
    slot.Release();
    std::vector<Presence> callers;
    int error = 0;
    EXPECT_FALSE(CallersInDoor(files, callers, error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(CallersNamed(files, "Ann").size(), 0u);
  }
}

TEST_F(PresenceFileTest, AHolderOfTheFilesLockThatNeverLetsGoDoesNotHoldTheVisitUp) {
  PresenceSlot first;
  ASSERT_TRUE(first.Take(files, Presence{1, 1, 0, "Ann"}));
  // A reader stopped while it holds the file's lock (its byte at 2^63 - 2).
  ShareState other;
  const DosHandle stuck = DosOpen(files.PathOf(kPresenceFileName), 2, other);
  ASSERT_NE(stuck, kNoHandle);
  ASSERT_TRUE(DosLock(stuck, 0, INT64_MAX - 1, 1, other));
  PresenceSlot second;
  EXPECT_FALSE(second.Take(files, Presence{2, 2, 0, "Bob"}));
  EXPECT_EQ(first.NameNow(), std::nullopt);
  first.Release();
  int error = 0;
  DosClose(stuck, error);
  EXPECT_EQ(Listed(), std::vector<std::string>{}) << "the slot is free once its lock has gone";
}

TEST_F(PresenceFileTest, ARenameReachesEverySlotOfTheNameAndNoOther) {
  PresenceSlot first;
  PresenceSlot second;
  PresenceSlot other;
  ASSERT_TRUE(first.Take(files, Presence{1, 1, 0, "Ann"}));
  ASSERT_TRUE(other.Take(files, Presence{2, 2, 0, "Bob"}));
  ASSERT_TRUE(second.Take(files, Presence{3, 3, 0, "Ann"}));
  EXPECT_EQ(RenameInDoor(files, "Ann", "Annie"), 2);
  EXPECT_EQ(first.NameNow(), "Annie");
  EXPECT_EQ(second.NameNow(), "Annie");
  EXPECT_EQ(other.NameNow(), "Bob");
  EXPECT_EQ(RenameInDoor(files, "Ann", "Anna"), 0);
}

}  // namespace
}  // namespace kerblo
