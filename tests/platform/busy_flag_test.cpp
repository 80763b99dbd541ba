// The outbound's busy flag: held while taken, removed when released, a stale
// one of this program's taken over, anyone else's waited for.
#include "platform/busy_flag.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/record_fixture.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

constexpr std::string_view kOurs = "kerblo-league\n";

TEST(BusyFlag, IsHeldUntilReleasedAndThenGone) {
  ScratchDir dir;
  const std::string path = dir.File("00010064.bsy");
  {
    BusyFlag flag;
    ASSERT_EQ(flag.Take(path, kOurs), 0);
    EXPECT_EQ(ReadBytes(path), kOurs);
    BusyFlag other;
    EXPECT_EQ(other.Take(path, kOurs), BusyFlag::kTaken);
    flag.Release();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(other.Take(path, kOurs), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the destructor releases it";
}

TEST(BusyFlag, AFlagOfOursLeftByAProgramThatIsGoneIsTakenOver) {
  ScratchDir dir;
  const std::string path = dir.File("00010064.bsy");
  // Left unlocked, as by an older program or one killed before a reboot.
  WriteBytes(path, std::string(kOurs));
  BusyFlag flag;
  EXPECT_EQ(flag.Take(path, kOurs), 0);

  // Left by a process killed while it held the flag.
  flag.Release();
  const pid_t child = fork();
  if (child == 0) {
    BusyFlag held;
    _exit(held.Take(path, kOurs) == 0 ? 0 : 1);  // gone without releasing it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(path));
  BusyFlag again;
  EXPECT_EQ(again.Take(path, kOurs), 0);
}

TEST(BusyFlag, TheMailersFlagIsNeverTaken) {
  ScratchDir dir;
  const std::string path = dir.File("00010064.bsy");
  for (const std::string theirs : {"binkd 4242\n", "", "kerblo-league\nmore\n"}) {
    WriteBytes(path, theirs);
    BusyFlag flag;
    EXPECT_EQ(flag.Take(path, kOurs), BusyFlag::kTaken) << theirs;
    EXPECT_EQ(ReadBytes(path), theirs);
  }
}

TEST(BusyFlag, AFolderThatIsNotThereIsAnErrorNotBusy) {
  ScratchDir dir;
  BusyFlag flag;
  const int error = flag.Take(dir.File("missing/00010064.bsy"), kOurs);
  EXPECT_NE(error, 0);
  EXPECT_NE(error, BusyFlag::kTaken);
}

}  // namespace
}  // namespace kerblo
