// The server's text files: a line appended under the lock, a line end added
// before it when the last line lacks one, a write that falls short cut back,
// and what is not a regular file refused at once, with the reason in words.
#include "platform/game_text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;
bool NotTaken(const std::string& contents) { return contents.find("Rita\t") == std::string::npos; }

// What became of a line offered to the file at path.
struct Appended {
  Outcome outcome;
  bool appended = false;
};
Appended Append(const std::string& path, const std::string& line) {
  Appended result;
  result.outcome = AppendGameTextLine(path, line, NotTaken, result.appended);
  return result;
}

// The text of the file at path, or the failure's words.
std::string Read(const std::string& path, Outcome* outcome = nullptr) {
  std::string text;
  const Outcome read = ReadGameTextFile(path, 1000, text);
  if (outcome != nullptr) *outcome = read;
  return read.Ok() ? text : "[" + read.Why + "]";
}

TEST(GameTextFile, ALineIsAppendedAfterTheLastWhichGetsItsLineEndFirst) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string after;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "Rita\th1\n"},
      {"an empty file", "", "Rita\th1\n"},
      {"lines", "Ann\th0\n", "Ann\th0\nRita\th1\n"},
      {"a last line without its end", "Ann\th0", "Ann\th0\nRita\th1\n"},
      {"a cut line", "Ann\th0\nBob\t$argon2id$v=19$m=6",
       "Ann\th0\nBob\t$argon2id$v=19$m=6\nRita\th1\n"},
      {"CR LF lines", "Ann\th0\r\n", "Ann\th0\r\nRita\th1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.before) dir.Put("KERBLO.PWD", *c.before);
    const Appended append = Append(dir.File("KERBLO.PWD"), "Rita\th1\n");
    EXPECT_TRUE(append.outcome.Ok()) << append.outcome.Why;
    EXPECT_TRUE(append.appended);
    EXPECT_EQ(dir.Get("KERBLO.PWD"), c.after);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("KERBLO.PWD").c_str(), &info), 0);
    if (!c.before) {
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
}

TEST(GameTextFile, ALineRefusedLeavesTheFileAsItWas) {
  ScratchDir dir;
  dir.Put("KERBLO.PWD", "Rita\th0");
  const Appended append = Append(dir.File("KERBLO.PWD"), "Rita\th1\n");
  EXPECT_TRUE(append.outcome.Ok()) << append.outcome.Why;
  EXPECT_FALSE(append.appended);
  EXPECT_EQ(dir.Get("KERBLO.PWD"), "Rita\th0");
}

// A size limit makes the write fall short exactly as a full disk does.
TEST(GameTextFile, AWriteThatFallsShortIsCutBackOff) {
  ScratchDir dir;
  const std::string before = "Ann\th0";  // the line end the append adds is cut back too
  dir.Put("KERBLO.PWD", before);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = before.size() + 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Appended append = Append(dir.File("KERBLO.PWD"), "Rita\t$argon2id$hash\n");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(append.outcome.ExitCode, kDosWriteFault);
  EXPECT_EQ(append.outcome.Why, "a write fell short (is the disk full?)");
  EXPECT_FALSE(append.appended);
  EXPECT_EQ(dir.Get("KERBLO.PWD"), before);
  // The next claim, with room again, is a line of its own.
  EXPECT_TRUE(Append(dir.File("KERBLO.PWD"), "Rita\th1\n").appended);
  EXPECT_EQ(dir.Get("KERBLO.PWD"), "Ann\th0\nRita\th1\n");
}

TEST(GameTextFile, ALinkIsFollowedAndALinkToNothingRefused) {
  ScratchDir dir;
  dir.Put("players.pwd", "Ann\th0\n");
  std::filesystem::create_symlink(dir.File("players.pwd"), dir.File("KERBLO.PWD"));
  EXPECT_EQ(Read(dir.File("KERBLO.PWD")), "Ann\th0\n");
  EXPECT_TRUE(Append(dir.File("KERBLO.PWD"), "Rita\th1\n").appended);
  EXPECT_EQ(dir.Get("players.pwd"), "Ann\th0\nRita\th1\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("KERBLO.PWD")));

  std::filesystem::create_symlink(dir.File("elsewhere.pwd"), dir.File("DANGLING.PWD"));
  Outcome read;
  EXPECT_EQ(Read(dir.File("DANGLING.PWD"), &read), "[a symbolic link to nothing]");
  EXPECT_EQ(read.ExitCode, kDosFileNotFound);
  const Appended append = Append(dir.File("DANGLING.PWD"), "Rita\th1\n");
  EXPECT_EQ(append.outcome.ExitCode, kDosFileNotFound);
  EXPECT_EQ(append.outcome.Why, "a symbolic link to nothing");
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere.pwd")));
}

// A FIFO with no writer would hold a read for ever; a directory or a device is
// no text at all. Each is refused at once, for reading and for appending.
TEST(GameTextFile, WhatIsNotARegularFileIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("directory"));
  std::filesystem::create_symlink("/dev/zero", dir.File("device"));
  for (const char* name : {"fifo", "directory", "device"}) {
    SCOPED_TRACE(name);
    std::string text = "left over";
    const Outcome read = ReadGameTextFile(dir.File(name), 1000, text);
    EXPECT_EQ(read.ExitCode, kDosAccessDenied);
    EXPECT_EQ(read.Why, "not a regular file");
    EXPECT_EQ(text, "");
    const Appended append = Append(dir.File(name), "Rita\th1\n");
    EXPECT_EQ(append.outcome.ExitCode, kDosAccessDenied);
    EXPECT_EQ(append.outcome.Why, "not a regular file");
    EXPECT_FALSE(append.appended);
  }
}

TEST(GameTextFile, AMissingFileReadsEmptyAndAnUnreadableOneSaysWhy) {
  ScratchDir dir;
  Outcome missing;
  EXPECT_EQ(Read(dir.File("KERBLO.PWD"), &missing), "");
  EXPECT_TRUE(missing.Ok()) << missing.Why;
  EXPECT_FALSE(std::filesystem::exists(dir.File("KERBLO.PWD")));

  dir.Put("KERBLO.PWD", "Ann\th0\n");
  ASSERT_EQ(chmod(dir.File("KERBLO.PWD").c_str(), 0), 0);
  if (access(dir.File("KERBLO.PWD").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user reads a file of mode 0 (the program test drops that right)";
  }
  Outcome denied;
  EXPECT_EQ(Read(dir.File("KERBLO.PWD"), &denied), "[permission denied]");
  EXPECT_EQ(denied.ExitCode, kDosAccessDenied);
  EXPECT_EQ(Append(dir.File("KERBLO.PWD"), "Rita\th1\n").outcome.Why, "permission denied");
}

}  // namespace
}  // namespace kerblo
