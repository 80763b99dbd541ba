// kerblo-sysop's changes put in place whole: the built tool killed at every
// write, flush and rename of each command that changes KERBLO.DAT (through
// strace's fault injection), a full disk (a small tmpfs in a mount namespace of
// the test's own), and a door whose file is replaced between its load and its
// save, or while it waits for the lock to save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "records/player_record.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "sharedfile/shared_file.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/sysop_run.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

constexpr int kPlayers = 300;

std::string Numbered(int k) { return "Player " + std::to_string(k); }

// Three hundred players, every third of whom never played.
std::vector<PlayerRecord> Board() {
  std::vector<PlayerRecord> records;
  for (int k = 0; k < kPlayers; ++k) {
    if (k % 3 == 0) {
      records.push_back(Player(Numbered(k)));
    } else {
      PlayerRecord p =
          LevelPlayer(Numbered(k), 1 + k % 4, static_cast<std::uint16_t>(k % 40 + 1),
                      k % 7 % (k % 40 + 1), 37 * k - 900, static_cast<std::int16_t>(k));
      p.Experience = static_cast<std::uint16_t>(k * 3);
      records.push_back(p);
    }
  }
  return records;
}

// The board with what a repair mends: a record stored twice byte for byte, a
// name stored again with other results, and half a record at the end.
std::string DamagedBoard() {
  std::vector<PlayerRecord> records = Board();
  records.push_back(records[5]);
  records.push_back(LevelPlayer(Numbered(10), 2, 4, 1, 80, 50));
  return EncodeAll(records) + std::string(30, 'x');
}

// Players to import: 25 on the board already, with other results, and 50 new.
std::string ImportJson(int first_new, int new_players) {
  std::string json = "[";
  for (int k = 0; k < 25; ++k) {
    json += "{\"name\": \"" + Numbered(k * 7) + "\", \"experience\": " + std::to_string(k) +
            ", \"novice\": {\"games\": 3, \"wins\": 1, \"score\": 20, \"best\": 9}},\n";
  }
  for (int k = 0; k < new_players; ++k) {
    json += "{\"name\": \"Newcomer " + std::to_string(first_new + k) + "\"},\n";
  }
  json.resize(json.size() - 2);
  return json + "]";
}

bool IsTemporary(const std::string& name) {
  static const std::regex temporary(
      R"(KERBLO\.DAT\.(\d{8}-\d{6}(-\d+)?\.bak\.)?\d+-[0-9a-f]{12}\.tmp)");
  return std::regex_match(name, temporary);
}

bool IsBackup(const std::string& name) {
  static const std::regex backup(R"(KERBLO\.DAT\.\d{8}-\d{6}(-\d+)?\.bak)");
  return std::regex_match(name, backup);
}

// Empties dir and puts bytes in it as KERBLO.DAT.
void Fresh(const ScratchDir& dir, const std::string& bytes) {
  for (const std::string& name : ListDir(dir.Path().string())) {
    std::filesystem::remove(dir.File(name));
  }
  WriteBytes(dir.File("KERBLO.DAT"), bytes);
}

struct KilledCase {
  const char* label;
  std::vector<std::string> args;  // "@json" stands for the import file
  bool damaged;                   // the file a repair mends, else the board
};

void PrintTo(const KilledCase& c, std::ostream* out) { *out << c.label; }

class ProgramSysopKilled : public ::testing::TestWithParam<KilledCase> {};

// For each call that puts data on the disk, the command is killed at the
// first such call, then at the second, and so on until it runs to its end.
// Every kill leaves the old file or the new one, byte for byte, and copies
// only whole under a copy's name; the next run clears what a kill left.
TEST_P(ProgramSysopKilled, LeavesTheOldFileOrTheNewOneAndNoCopyCutShort) {
  if (const std::string missing = StraceMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const KilledCase& c = GetParam();
  ScratchDir inputs;
  inputs.Put("players.json", ImportJson(0, 50));
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "@json") arg = inputs.File("players.json");
  }
  const std::string old_bytes = c.damaged ? DamagedBoard() : EncodeAll(Board());

  ScratchDir reference;
  WriteBytes(reference.File("KERBLO.DAT"), old_bytes);
  const SysopRun done = RunSysopTool(reference.Path(), args);
  ASSERT_EQ(done.exit_code, 0) << done;
  const std::string new_bytes = ReadBytes(reference.File("KERBLO.DAT"));
  ASSERT_NE(new_bytes, old_bytes);

  ScratchDir dir;
  int kills = 0;
  bool rerun_after_leftover = false;
  for (const std::string call : {"write", "fsync", "rename", "renameat2"}) {
    for (int n = 1;; ++n) {
      ASSERT_LE(n, 30) << call << ": the command never ran to its end";
      Fresh(dir, old_bytes);
      // The leak checker of a sanitizer build cannot run under a tracer.
      const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
      std::vector<std::string> argv = {"strace",    "-f",   "-o",
                                       "/dev/null", "-E",   "ASAN_OPTIONS=detect_leaks=0",
                                       "-e",        inject, SYSOP_PROGRAM};
      argv.insert(argv.end(), args.begin(), args.end());
      const SysopRun run = RunInDirectory(dir.Path(), argv);
      const std::string at = call + " " + std::to_string(n) + "\n" + ::testing::PrintToString(run);
      const std::string now = ReadBytes(dir.File("KERBLO.DAT"));
      EXPECT_TRUE(now == old_bytes || now == new_bytes)
          << at << "\nKERBLO.DAT is neither, " << now.size() << " bytes";
      bool leftover = false;
      for (const std::string& name : ListDir(dir.Path().string())) {
        if (name == "KERBLO.DAT") continue;
        if (IsBackup(name)) {
          EXPECT_EQ(ReadBytes(dir.File(name)), old_bytes) << at << "\n" << name << " is not whole";
        } else {
          EXPECT_TRUE(IsTemporary(name)) << at << "\nleft " << name;
          leftover = true;
        }
      }
      const bool killed = run.signal == SIGKILL || run.exit_code == 128 + SIGKILL;
      if (!killed) {
        EXPECT_EQ(run.exit_code, 0) << at;
        EXPECT_EQ(now, new_bytes) << at;
        break;
      }
      ++kills;
      if (leftover && !rerun_after_leftover) {
        // The next change clears the temporaries of the killed one.
        rerun_after_leftover = true;
        WriteBytes(dir.File("KERBLO.DAT"), old_bytes);
        const SysopRun again = RunSysopTool(dir.Path(), args);
        EXPECT_EQ(again.exit_code, 0) << again;
        EXPECT_EQ(ReadBytes(dir.File("KERBLO.DAT")), new_bytes);
        for (const std::string& name : ListDir(dir.Path().string())) {
          EXPECT_FALSE(IsTemporary(name)) << name << " left after the next run";
        }
      }
    }
  }
  // A write, flush and rename each at least.
  EXPECT_GE(kills, 3);
  EXPECT_TRUE(rerun_after_leftover);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramEveryChange, ProgramSysopKilled,
    ::testing::Values(KilledCase{"Delete", {"delete", "Player 7", "Player 150"}, false},
                      KilledCase{"Purge", {"purge", "--unplayed"}, false},
                      KilledCase{"Rename", {"rename", "Player 3", "Renamed Three"}, false},
                      KilledCase{"Reset", {"reset"}, false},
                      KilledCase{"ResetAll", {"reset", "--all"}, false},
                      KilledCase{"Repair", {"check", "--repair"}, true},
                      KilledCase{"Import", {"import", "@json"}, false},
                      KilledCase{"ImportMerge", {"import", "--merge", "@json"}, false}),
    [](const ::testing::TestParamInfo<KilledCase>& test) { return test.param.label; });

// import --merge on a disk too small: a tmpfs mounted in a mount namespace of
// the test's own, which goes with the namespace.
TEST(ProgramSysopFullDisk, AnImportThatDoesNotFitChangesNothingAndLeavesNothing) {
  const struct {
    const char* size;  // of the tmpfs: the board is 6 pages, a copy 6 more
    bool fits;
  } cases[] = {{"32k", false}, {"64k", false}, {"512k", true}};
  const std::string old_bytes = EncodeAll(Board());
  const std::string json = ImportJson(0, 400);  // 700 players, 14 pages
  // Mounts the tmpfs on $1, copies the board in, runs the import there and
  // copies out to $2 what it left: the file, the names, the exit code.
  const std::string script =
      "mount -t tmpfs -o size=$3 tmpfs \"$1\" || exit 90\n"
      "touch \"$2/mounted\"\n"
      "cp \"$2/KERBLO.DAT\" \"$1/\" && cd \"$1\" || exit 91\n"
      "\"$4\" import --merge - <\"$2/players.json\" >\"$2/out\" 2>\"$2/err\"\n"
      "echo $? >\"$2/code\"\n"
      "cp KERBLO.DAT \"$2/after\"\n"
      "ls -A >\"$2/names\"\n";
  for (const auto& c : cases) {
    ScratchDir disk;
    ScratchDir results;
    results.Put("KERBLO.DAT", old_bytes);
    results.Put("players.json", json);
    const SysopRun run = RunInDirectory(
        results.Path(), {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh",
                         disk.Path().string(), results.Path().string(), c.size, SYSOP_PROGRAM});
    if (!FileExists(results.File("mounted"))) {
      GTEST_SKIP() << "no tmpfs can be mounted here (needs root and mount namespaces): " << run;
    }
    ASSERT_EQ(run.exit_code, 0) << c.size << "\n" << run;
    const std::string out = results.Get("out");
    const std::string err = results.Get("err");
    SCOPED_TRACE(std::string(c.size) + "\n--- out\n" + out + "--- err\n" + err);
    if (c.fits) {
      EXPECT_EQ(results.Get("code"), "0\n");
      EXPECT_EQ(ReadRecordFile(results.File("after")).size(), 700u);
      EXPECT_NE(out.find("KERBLO.DAT now holds 700 players."), std::string::npos);
      continue;
    }
    EXPECT_EQ(results.Get("code"), "1\n");
    EXPECT_EQ(ReadBytes(results.File("after")), old_bytes);
    EXPECT_EQ(results.Get("names"), "KERBLO.DAT\n");
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("(is the disk full?); nothing changed\n"), std::string::npos);
  }
}

// A door at the main menu, the test (in the sysop tool's place) holding the
// writers' lock of the file: the caller quits, and the door's save waits for
// the lock.
class ProgramDoorFileReplaced : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = {LevelPlayer("Ada Lovelace", 1, 3, 2, 300, 180),
              LevelPlayer("JOHN SMITH", 4, 5, 2, 70, 40), Player("Cy Young", 15)};
    WriteRecordFile(Data(), board_);
    PutLauncherDoorFile(dir_, "JOHN SMITH", "GR");
    door_ = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir_.Path());
    ASSERT_NE(door_, nullptr);
    ASSERT_TRUE(door_->WaitForOutput(kMainMenuPrompt, std::chrono::seconds(10)));
  }
  std::string Data() const { return dir_.File("KERBLO.DAT"); }
  ino_t Inode() const {
    struct stat info {};
    EXPECT_EQ(stat(Data().c_str(), &info), 0);
    return info.st_ino;
  }
  // Puts records in place of the file through a rename, as the tool does.
  void ReplaceWith(const std::vector<PlayerRecord>& records) {
    WriteRecordFile(dir_.File("replacement"), records);
    ASSERT_EQ(std::rename(dir_.File("replacement").c_str(), Data().c_str()), 0);
  }
  // The bytes of the file fd holds open.
  static std::string BytesOf(int fd) {
    std::string bytes;
    char block[4096];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof block)) {
      const ssize_t got = pread(fd, block, sizeof block, at);
      if (got <= 0) break;
      bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // True once some process waits for a lock of the file with this inode.
  static bool SomeoneWaitsForLock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string tag = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(tag) != std::string::npos) return true;
    }
    return false;
  }

  GameDirectory dir_;
  std::vector<PlayerRecord> board_;
  std::unique_ptr<PtySession> door_;
};

TEST_F(ProgramDoorFileReplaced, BetweenLoadAndSaveTheSaveLandsInTheNewFile) {
  const int old_file = open(Data().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_file, 0);
  const std::string old_bytes = ReadBytes(Data());
  const ino_t old_inode = Inode();
  // The tool deletes the caller meanwhile: the save then adds the caller again,
  // with what the visit gained since (nothing here).
  const SysopRun deleted = RunSysopTool(dir_.Path(), {"delete", "--force", "JOHN SMITH"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted;
  ASSERT_NE(Inode(), old_inode);
  door_->Type("q");
  EXPECT_EQ(door_->WaitForExit(), ExitedWith(0));
  EXPECT_EQ(Describe(ReadRecordFile(Data())),
            Describe(std::vector{board_[0], board_[2], Player("JOHN SMITH")}));
  EXPECT_EQ(BytesOf(old_file), old_bytes);
  close(old_file);
}

TEST_F(ProgramDoorFileReplaced, WhileTheSaveWaitsForTheLockTheSaveLandsInTheNewFile) {
  const std::string old_bytes = ReadBytes(Data());
  const ino_t old_inode = Inode();
  ShareState share;
  SelectShareMode(ShareWrite, share);
  const DosHandle held = DosOpen(Data(), share.OpenMode, share);
  ASSERT_NE(held, kNoHandle);
  ASSERT_TRUE(LockRecordRange(held, 0, kRecordWritersLock, share));
  door_->Type("q");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!SomeoneWaitsForLock(old_inode) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(SomeoneWaitsForLock(old_inode)) << "the door's save never waited for the lock";
  const int old_file = open(Data().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_file, 0);
  // The file replaced without the caller, while the lock is held; then the lock goes.
  ReplaceWith({board_[2], board_[0]});
  int ignored = 0;
  DosClose(held, ignored);
  EXPECT_EQ(door_->WaitForExit(), ExitedWith(0));
  EXPECT_EQ(Describe(ReadRecordFile(Data())),
            Describe(std::vector{board_[2], board_[0], Player("JOHN SMITH")}));
  EXPECT_EQ(BytesOf(old_file), old_bytes);
  close(old_file);
}

}  // namespace
}  // namespace kerblo::testing
