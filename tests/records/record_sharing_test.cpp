// Many nodes on one record file: processes appending at once, processes killed
// in the middle of their work, and a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/bulletins.h"
#include "records/rankings.h"
#include "records/record_file.h"
#include "support/record_fixture.h"
#include "terminal/door_console.h"
#include "terminal/keyboard.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

using testing::ReadBytes;
using testing::ReadRecordFile;
using testing::ScratchDir;

// One node's door without a caller on the line: the lines LoadPlayer writes go
// nowhere.
struct QuietNode {
  // The console is built from the screen and the keyboard, so both have to stand before it.
  LocalScreen screen{nullptr, false};
  NoKeyboard keyboard;
  DoorConsole console{screen, keyboard};
  ShareState share;
};

// Runs body in count child processes that start together once all are forked;
// a child's exit code is what body returns.
std::vector<pid_t> StartNodes(int count, const std::function<int(int node)>& body) {
  // Nothing is ever written to this pipe. The children block in read until the last write end is
  // closed, and the end of file then releases them together.
  int gate[2];
  EXPECT_EQ(pipe(gate), 0);
  std::vector<pid_t> pids;
  for (int node = 0; node < count; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child inherited this write end too. If it stayed open, the child would wait for an end
      // of file that it holds back itself, and so would the others.
      close(gate[1]);
      char byte;
      // End of file makes read return 0 and ends the loop; only an error, such as an interrupting
      // signal, makes it try again.
      while (read(gate[0], &byte, 1) < 0) {
      }
      // _exit keeps the child from returning into the parent's test and from flushing output
      // buffers that fork copied.
      _exit(body(node));
    }
    pids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // the gate opens for all at once
  return pids;
}

// An exit code is at most 255, so adding 1000 to a signal number keeps the two apart: a process
// ended by SIGKILL, signal 9, gives 1009.
int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The node and the counter together make the name unique within a run. The counter has to stay
// last after a space, since a test reads it back from there.
std::string NodeName(int node, int i) {
  return "Node" + std::to_string(node) + " caller " + std::to_string(i);
}

TEST(RecordSharing, EightNodesAddingPlayersAtOnceLoseNone) {
  ScratchDir dir;
  const std::string directory = dir.Path().string();
  constexpr int kNodes = 8;
  constexpr int kPlayersEach = 500;
  // The body runs after the fork, so each node has its own console, share state and RecordFiles,
  // and shares only the directory with the others.
  const auto pids = StartNodes(kNodes, [&](int node) {
    QuietNode quiet;
    RecordFiles files{directory, quiet.share};
    for (int i = 0; i < kPlayersEach; ++i) {
      PlayerRecord player;
      const Outcome outcome = LoadPlayer(quiet.console, files, NodeName(node, i), player);
      if (!outcome.Ok()) return outcome.ExitCode;
      // Every other new player also plays and saves, as a visit would.
      if (i % 2 == 0) {
        // Adding 1 makes even the first saved value differ from the 0 of a player who was never
        // saved.
        player.Experience = static_cast<std::uint16_t>(i + 1);
        if (!SavePlayer(files, player).Ok()) return 99;
      }
    }
    return 0;
  });
  for (const pid_t pid : pids) EXPECT_EQ(WaitFor(pid), 0);

  const std::string path = dir.File("KERBLO.DAT");
  // 8 nodes with 500 players make 4000 records. A lost, doubled or partly written record would
  // change the size.
  EXPECT_EQ(ReadBytes(path).size(), std::size_t{kNodes} * kPlayersEach * kRecordSize);
  std::set<std::string> names;
  for (const PlayerRecord& r : ReadRecordFile(path)) {
    names.insert(r.UserName);
  }
  // The set drops repeated names, so 4000 names in a file of 4000 records mean that no name is
  // stored twice.
  EXPECT_EQ(names.size(), std::size_t{kNodes} * kPlayersEach);
  for (int node = 0; node < kNodes; ++node) {
    for (int i = 0; i < kPlayersEach; ++i)
      ASSERT_TRUE(names.count(NodeName(node, i))) << node << " " << i;
  }
  for (const PlayerRecord& r : ReadRecordFile(path)) {
    const auto at = r.UserName.rfind(' ');
    // The counter in the name tells what was saved: "Node2 caller 8" must have 9, while "Node2
    // caller 7" was only loaded and must have 0.
    const int i = std::stoi(r.UserName.substr(at + 1));
    EXPECT_EQ(r.Experience, i % 2 == 0 ? i + 1 : 0) << r.UserName;
  }
}

TEST(RecordSharing, NodesKilledMidAppendLeaveAFileOfWholeRecords) {
  ScratchDir dir;
  const std::string directory = dir.Path().string();
  // The fixed seed repeats the same delays in every run, though where a node is when the signal
  // comes still depends on the scheduler.
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    const auto pids = StartNodes(4, [&](int node) {
      QuietNode quiet;
      RecordFiles files{directory, quiet.share};
      // The loop has no end of its own. A node leaves it by a failed load or save, with code 1 or
      // 2, or by being killed, and the parent accepts only the last.
      for (int i = 0;; ++i) {
        PlayerRecord player;
        // The round is part of the name because all rounds share one file. Without it, later
        // rounds would find stored players and append far less.
        const std::string name = "R" + std::to_string(round) + " " + NodeName(node, i);
        if (!LoadPlayer(quiet.console, files, name, player).Ok()) return 1;
        player.Experience = 1;
        if (!SavePlayer(files, player).Ok()) return 2;
      }
    });
    for (const pid_t pid : pids) {
      // The nodes die one after another, 2000 to 21999 microseconds apart, so those still running
      // have to work on with whatever a killed one left behind.
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
      kill(pid, SIGKILL);
      EXPECT_EQ(WaitFor(pid), 1000 + SIGKILL);
    }
  }

  const std::string path = dir.File("KERBLO.DAT");
  const std::size_t size = ReadBytes(path).size();
  EXPECT_EQ(size % kRecordSize, 0u);
  ShareState share;
  RecordFiles files{directory, share};
  Rankings rankings;
  ASSERT_TRUE(LoadRankings(files, 0, rankings).Ok());
  // The rankings must count every record in the file, so reading does not stop early at a place
  // where a node was killed.
  EXPECT_EQ(rankings.RankCount, size / kRecordSize);
  std::set<std::string> names;
  for (const PlayerRecord& r : ReadRecordFile(path)) {
    EXPECT_TRUE(r.UserName.starts_with("R")) << r.UserName;
    // insert reports false for a name already in the set, which would mean that one player was
    // appended twice.
    EXPECT_TRUE(names.insert(r.UserName).second) << "twice: " << r.UserName;
  }

  QuietNode quiet;
  PlayerRecord late;
  // After all the kills a new player can still be added, and the file grows by exactly one record
  // at its end.
  ASSERT_TRUE(LoadPlayer(quiet.console, RecordFiles{directory, quiet.share}, "After", late).Ok());
  EXPECT_EQ(ReadBytes(path).size(), size + kRecordSize);
  EXPECT_EQ(ReadRecordFile(path).back().UserName, "After");
}

// Rounds of eight nodes, each saving callers who climb to the top of the
// experience table and writing the bulletins after every save, all leaving at
// about the same moment: the bulletins left after each round are those of the
// whole file, so no node's last save is missing from them.
TEST(RecordSharing, NodesLeavingTogetherLeaveBulletinsOfEverySave) {
  ScratchDir dir;
  const std::string directory = dir.Path().string();
  constexpr int kNodes = 8;
  constexpr int kVisitsEach = 4;
  for (int round = 0; round < 6; ++round) {
    const auto pids = StartNodes(kNodes, [&](int node) {
      QuietNode quiet;
      RecordFiles files{directory, quiet.share};
      for (int visit = 0; visit < kVisitsEach; ++visit) {
        PlayerRecord player;
        const std::string name = "R" + std::to_string(round) + " " + NodeName(node, visit);
        if (!LoadPlayer(quiet.console, files, name, player).Ok()) return 1;
        // Every value is distinct and each round lies above the one before: round 0 ends at 1 + 30
        // + 7 = 38 and round 1 starts at 101. Each round's callers therefore change the top of the
        // table, and a bulletin written from older data would differ.
        player.Experience = static_cast<std::uint16_t>(1 + round * 100 + visit * 10 + node);
        if (!SavePlayer(files, player).Ok()) return 2;
        if (const Outcome written = WriteBulletins(files); !written.Ok()) {
          return written.ExitCode;
        }
      }
      return 0;
    });
    for (const pid_t pid : pids) EXPECT_EQ(WaitFor(pid), 0);

    // Read only after every node has exited, so the expected texts come from the finished file.
    ShareState share;
    RecordFiles files{directory, share};
    AllRankings tables;
    ASSERT_TRUE(LoadAllRankings(files, tables).Ok());
    // Each round adds 8 * 4 = 32 new players, and earlier rounds stay in the file: 32 after the
    // first, 192 after the sixth.
    ASSERT_EQ(tables[0].RankCount, (round + 1) * kNodes * kVisitsEach);
    BulletinTexts expected;
    BuildBulletins(tables, expected);
    ASSERT_EQ(ReadBytes(files.PathOf(kPlainBulletinName)), expected.bbs) << "round " << round;
    ASSERT_EQ(ReadBytes(files.PathOf(kAnsiBulletinName)), expected.ans) << "round " << round;
  }
}

// A small tmpfs for the length of a test; mounting needs root.
class SmallDisk {
 public:
  // size is the option string handed to mount, such as "size=4k", not a bare number. Without root,
  // or if mounting fails, mounted_ stays false and the tests skip themselves.
  SmallDisk(const std::string& point, const char* size) : point_(point) {
    mkdir(point.c_str(), 0755);
    mounted_ = geteuid() == 0 && mount("kerblo-test", point.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the directory tree at once, even if a file on it is still
    // open.
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

  // Fills what is left with a file of its own.
  void Fill() {
    const std::string filler = point_ + "/filler";
    FILE* f = fopen(filler.c_str(), "wb");
    if (f == nullptr) return;
    const std::string block(512, 'f');
    // Each block is flushed because fwrite alone may only fill the buffer and report success. The
    // loop ends when either call fails, which is when the disk has no room left.
    while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
    }
    fclose(f);
  }

 private:
  std::string point_;
  bool mounted_ = false;
};

TEST(RecordSharing, AFullDiskLeavesTheRecordFileWhole) {
  ScratchDir dir;
  // Declared after dir and so destroyed before it: the disk is unmounted before the scratch
  // directory goes.
  SmallDisk disk(dir.File("disk"), "size=4k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  QuietNode quiet;
  RecordFiles files{dir.File("disk"), quiet.share};
  const std::string path = files.RecordPath();

  Outcome outcome;
  int added = 0;
  // The limit of 200 ends the loop even if the disk never fills. The break skips the increment, so
  // added counts only the players that were stored.
  for (; added < 200; ++added) {
    PlayerRecord player;
    outcome = LoadPlayer(quiet.console, files, "Player " + std::to_string(added), player);
    if (!outcome.Ok()) break;
  }
  EXPECT_EQ(outcome.ExitCode, kDosWriteFault);
  // The append that failed must leave no part of a record behind.
  EXPECT_EQ(ReadBytes(path).size(), std::size_t(added) * kRecordSize);
  EXPECT_GT(added, 10);

  // Saving a new name fails the same way; saving a stored one still works.
  EXPECT_EQ(SavePlayer(files, testing::Player("Newcomer", 5)).ExitCode, kDosWriteFault);
  EXPECT_EQ(ReadBytes(path).size(), std::size_t(added) * kRecordSize);
  ASSERT_TRUE(SavePlayer(files, testing::Player("Player 3", 77)).Ok());
  // Players were added in the order of their numbers, so "Player 3" is at index 3.
  EXPECT_EQ(ReadRecordFile(path)[3].Experience, 77);
}

TEST(RecordSharing, AFullDiskKeepsTheOldBulletins) {
  ScratchDir dir;
  SmallDisk disk(dir.File("disk"), "size=16k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  ShareState share;
  RecordFiles files{dir.File("disk"), share};
  testing::WriteRecordFile(files.RecordPath(),
                           {testing::Player("Ann", 3), testing::Player("Ben", 4)});
  ASSERT_TRUE(WriteBulletins(files).Ok());
  // Both texts are kept in memory before the disk is filled, to compare with what the failed write
  // leaves.
  const std::string ans = ReadBytes(files.PathOf(kAnsiBulletinName));
  const std::string bbs = ReadBytes(files.PathOf(kPlainBulletinName));

  disk.Fill();
  EXPECT_EQ(WriteBulletins(files).ExitCode, kDosWriteFault);
  EXPECT_EQ(ReadBytes(files.PathOf(kAnsiBulletinName)), ans);
  EXPECT_EQ(ReadBytes(files.PathOf(kPlainBulletinName)), bbs);
  // The exact listing also shows that the failed write left no extra file in the directory.
  EXPECT_EQ(testing::ListDir(dir.File("disk")),
            (std::vector<std::string>{"KERBLO.ANS", "KERBLO.BBS", "KERBLO.DAT", "filler"}));
}

}  // namespace
}  // namespace kerblo
