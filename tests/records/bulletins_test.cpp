// KERBLO.ANS and KERBLO.BBS against hand-written golden files, and their
// replacement on disk.
#include "records/bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "sharedfile/shared_file.h"
#include "support/record_fixture.h"

namespace kerblo {
namespace {

using testing::FileExists;
using testing::LevelPlayer;
using testing::ListDir;
using testing::Player;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
using testing::WriteRecordFile;

std::string Golden(const std::string& name) {
  return ReadBytes(std::string(KERBLO_SOURCE_DIR) + "/tests/golden/" + name);
}

class BulletinsTest : public ::testing::Test {
 protected:
  // Three players whose order differs in every table, with a player who never
  // played at each level, a negative average and a high score above 999.
  void WriteThreePlayers() {
    PlayerRecord bertha = Player("Aunt Bertha", 1200);
    bertha.Stats[1] = {3, 2, 150, 90};
    bertha.Stats[3] = {2, 0, -15, 0};
    PlayerRecord eddie = Player("Fast Eddie", 45);
    eddie.Stats[1] = {1, 0, -30, 0};
    eddie.Stats[2] = {4, 3, 2500, 1200};
    eddie.Stats[4] = {2, 2, 60, 40};
    PlayerRecord sam = Player("Silent Sam", 5);
    sam.Stats[2] = {1, 1, 20, 20};
    sam.Stats[3] = {5, 1, 10, 10};
    sam.Stats[4] = {2, 2, 60, 45};
    WriteRecordFile(files.RecordPath(), {eddie, bertha, sam});
  }

  std::string Ans() const { return ReadBytes(files.PathOf(kAnsiBulletinName)); }
  std::string Bbs() const { return ReadBytes(files.PathOf(kPlainBulletinName)); }

  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
};

TEST_F(BulletinsTest, BothFilesMatchTheGoldenBytes) {
  WriteThreePlayers();
  ASSERT_TRUE(WriteBulletins(files).Ok());
  EXPECT_EQ(Ans(), Golden("KERBLO.ANS"));
  EXPECT_EQ(Bbs(), Golden("KERBLO.BBS"));
  EXPECT_EQ(ListDir(dir.Path().string()),
            (std::vector<std::string>{"KERBLO.ANS", "KERBLO.BBS", "KERBLO.DAT"}));
}

TEST_F(BulletinsTest, PlainBulletinHasNoEscapeAndAnsiEndsWithReset) {
  WriteThreePlayers();
  ASSERT_TRUE(WriteBulletins(files).Ok());
  const std::string bbs = Bbs();
  EXPECT_EQ(bbs.find('\x1b'), std::string::npos);
  EXPECT_TRUE(Ans().ends_with("\r\n\x1b[0m\r\n"));
  // Every line ends with CR LF, and none is wider than 79 columns.
  std::size_t start = 0;
  while (start < bbs.size()) {
    const std::size_t end = bbs.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << bbs.substr(start, end - start);
    EXPECT_EQ(bbs.substr(start, end - start).find_first_of("\r\n"), std::string::npos);
    start = end + 2;
  }
}

TEST_F(BulletinsTest, OnePlayerFillsEveryTable) {
  WriteRecordFile(files.RecordPath(), {LevelPlayer("Solo", 2, 1, 1, 25, 25)});
  ASSERT_TRUE(WriteBulletins(files).Ok());
  const std::string bbs = Bbs();
  std::size_t rows = 0;
  for (std::size_t at = bbs.find("\r\nSolo "); at != std::string::npos;
       at = bbs.find("\r\nSolo ", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 5u);
  // Levels never played end after their games column.
  EXPECT_NE(bbs.find("\r\nSolo                0              0         \r\n"), std::string::npos);
  EXPECT_NE(
      bbs.find(
          "Solo                0              1         1         25        25        25  \r\n"),
      std::string::npos);
}

// The bulletins come from one reading of the file: they must be, byte for byte,
// those the five tables give when each is read on its own.
TEST_F(BulletinsTest, EqualTheBulletinsOfFiveSeparateRankings) {
  for (const auto& [what, bytes] : testing::RankingCases()) {
    WriteBytes(files.RecordPath(), bytes);
    AllRankings separate;
    for (RankKey key = 0; key <= 4; ++key) {
      ASSERT_TRUE(LoadRankings(files, key, separate[key]).Ok()) << what;
    }
    BulletinTexts expected;
    BuildBulletins(separate, expected);
    ASSERT_TRUE(WriteBulletins(files).Ok()) << what;
    EXPECT_EQ(Ans(), expected.ans) << what;
    EXPECT_EQ(Bbs(), expected.bbs) << what;
  }
}

TEST_F(BulletinsTest, OldFilesAreReplacedNotExtended) {
  WriteThreePlayers();
  WriteBytes(files.PathOf(kAnsiBulletinName), std::string(20000, 'a'));
  WriteBytes(files.PathOf(kPlainBulletinName), std::string(20000, 'b'));
  ASSERT_TRUE(WriteBulletins(files).Ok());
  EXPECT_EQ(Ans(), Golden("KERBLO.ANS"));
  EXPECT_EQ(Bbs(), Golden("KERBLO.BBS"));
}

TEST_F(BulletinsTest, LeftoverTemporariesAreRemovedLiveOnesKept) {
  WriteThreePlayers();
  const std::string stale = dir.File("KERBLO.ANS.4242-0badf00d0001.tmp");
  const std::string fresh = dir.File("KERBLO.BBS.4243-0badf00d0002.tmp");
  const std::string other = dir.File("KERBLO.ANS.notes");
  for (const auto& path : {stale, fresh, other}) WriteBytes(path, "partial");
  const utimbuf long_ago{1000000000, 1000000000};
  ASSERT_EQ(utime(stale.c_str(), &long_ago), 0);
  ASSERT_EQ(utime(other.c_str(), &long_ago), 0);

  ASSERT_TRUE(WriteBulletins(files).Ok());
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(fresh));  // another node may be about to rename it
  EXPECT_TRUE(FileExists(other));
}

TEST_F(BulletinsTest, NoRecordFileLeavesTheOldBulletins) {
  WriteBytes(files.PathOf(kAnsiBulletinName), "old ans");
  WriteBytes(files.PathOf(kPlainBulletinName), "old bbs");
  EXPECT_EQ(WriteBulletins(files).ExitCode, kDosFileNotFound);
  EXPECT_EQ(Ans(), "old ans");
  EXPECT_EQ(Bbs(), "old bbs");
  EXPECT_EQ(ListDir(dir.Path().string()).size(), 2u);
}

TEST_F(BulletinsTest, ABulletinThatCannotBeCreatedIsAnError) {
  WriteThreePlayers();
  ASSERT_EQ(mkdir(files.PathOf(kPlainBulletinName).c_str(), 0755), 0);  // in the way of the rename
  const Outcome outcome = WriteBulletins(files);
  EXPECT_FALSE(outcome.Ok());
  const auto names = ListDir(dir.Path().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.ends_with(".tmp"); }),
            0);
}

// Another node's handle of the record file, for its locks; closed when it goes.
class OtherNode {
 public:
  explicit OtherNode(const RecordFiles& files) {
    SelectShareMode(ShareWrite, share_);
    handle_ = DosOpen(files.RecordPath(), share_.OpenMode, share_);
    EXPECT_NE(handle_, kNoHandle);
  }
  ~OtherNode() {
    int error = 0;
    if (handle_ != kNoHandle) DosClose(handle_, error);
  }
  bool Lock(LockRange range) { return LockRecordRange(handle_, 0, range, share_); }
  bool TryLock(LockRange range) { return DosTryLock(handle_, range.offset, range.length, share_); }
  bool Unlock(LockRange range) { return LockRecordRange(handle_, 1, range, share_); }
  const ShareState& Share() const { return share_; }

 private:
  ShareState share_;
  DosHandle handle_ = kNoHandle;
};

// Another node holds range of the record file; the bulletins must wait for it
// and then show the record it was adding.
void ExpectBulletinsWaitFor(const RecordFiles& files, LockRange range, const char* why) {
  WriteRecordFile(files.RecordPath(), {Player("Fast Eddie", 45)});
  OtherNode other(files);
  ASSERT_TRUE(other.Lock(range));

  std::atomic<bool> written{false};
  Outcome outcome;
  std::thread leaving([&] {
    outcome = WriteBulletins(files);
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(written) << why;
  WriteRecordFile(files.RecordPath(), {Player("Fast Eddie", 45), Player("Silent Sam", 5)});
  EXPECT_TRUE(other.Unlock(range));
  leaving.join();

  EXPECT_TRUE(outcome.Ok());
  const std::string bbs = ReadBytes(files.PathOf(kPlainBulletinName));
  EXPECT_NE(bbs.find("Silent Sam"), std::string::npos) << bbs;
  EXPECT_NE(ReadBytes(files.PathOf(kAnsiBulletinName)).find("Silent Sam"), std::string::npos);
}

// Two nodes leaving together: one still saving its caller while the other
// writes the bulletins. The bulletins wait for the save and show it, so the
// ones left last never miss a game. (The saving node locks the whole file.)
TEST_F(BulletinsTest, BulletinsWaitForASaveUnderWayAndShowIt) {
  ExpectBulletinsWaitFor(files, LockRange{0, std::numeric_limits<std::int64_t>::max()},
                         "the bulletins were built in the middle of a save");
}

// A node still replacing the bulletins it built: the next one reads the
// records only when those are in place, so its own bulletins, which show more,
// are never replaced by older ones.
TEST_F(BulletinsTest, BulletinsWaitForTheLastOnesToBeInPlace) {
  ExpectBulletinsWaitFor(files, kBulletinOrderLock,
                         "the bulletins were read while others were still being put in place");
}

// Two nodes leaving while a third saves: the first to come reads next, after
// the save; the second, whose own save is already on file, finds that reading
// still to come and leaves the bulletins to it instead of waiting.
TEST_F(BulletinsTest, ANodeLeavesTheBulletinsToAReadingStillToCome) {
  WriteRecordFile(files.RecordPath(), {Player("Fast Eddie", 45)});
  OtherNode saver(files);
  ASSERT_TRUE(saver.Lock(kRecordWritersLock));

  Outcome first_outcome;
  std::thread first([&] {
    ShareState first_share;
    first_outcome = WriteBulletins(RecordFiles{dir.Path().string(), first_share});
  });
  // Waits until the first node waits for the save. It took the next reader's
  // place before the order lock; the probe tries the order lock only, since a
  // first node that found the probe in the next reader's place would leave.
  OtherNode probe(files);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool came = true;
  while (came && probe.TryLock(kBulletinOrderLock)) {
    probe.Unlock(kBulletinOrderLock);
    came = std::chrono::steady_clock::now() < deadline;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(came) << "the first node never came";
  EXPECT_EQ(probe.Share().ShareError, kDosLockViolation);

  // The second node neither waits for the save nor writes anything.
  auto second = std::async(std::launch::async, [&] { return WriteBulletins(files); });
  EXPECT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the second node waited";
  EXPECT_FALSE(FileExists(files.PathOf(kAnsiBulletinName)));
  EXPECT_FALSE(FileExists(files.PathOf(kPlainBulletinName)));

  WriteRecordFile(files.RecordPath(), {Player("Fast Eddie", 45), Player("Silent Sam", 5)});
  EXPECT_TRUE(saver.Unlock(kRecordWritersLock));
  first.join();
  EXPECT_TRUE(second.get().Ok());

  EXPECT_TRUE(first_outcome.Ok());
  EXPECT_NE(Bbs().find("Fast Eddie"), std::string::npos) << Bbs();
  EXPECT_NE(Bbs().find("Silent Sam"), std::string::npos) << Bbs();
  EXPECT_NE(Ans().find("Silent Sam"), std::string::npos);
}

}  // namespace
}  // namespace kerblo
