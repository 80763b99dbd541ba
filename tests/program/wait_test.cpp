// The built door waiting as a caller meets it: at the main menu it sleeps (its
// threads hardly ever wake), and SIGTERM, SIGINT or SIGHUP at the card table
// end the visit at once even while a caller who stopped reading holds up its
// output, with the game in play scored into KERBLO.DAT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "doorfile/door_file.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kTablePrompt = "[?=Help] ";

void PutDoorFile(const ScratchDir& dir, const std::string& graphics) {
  DoorInfo info = LauncherDefaults("Ada Lovelace");
  info.PortText = "COM1:";
  info.PortNumber = 1;
  info.ConnectBps = 2400;
  info.PortBps = 2400;
  info.NodeNumber = 1;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.GraphicsMode = graphics;
  dir.Put("DOOR.SYS", FormatDoorFile(info));
}

// Voluntary context switches of every thread of a process: each is one time a
// thread went to sleep, so the count grows by one for every wake-up.
long WakeUps(pid_t pid) {
  long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
    }
  }
  return total;
}

// ThreadSanitizer runs a thread of its own in the door, which wakes about ten
// times a second; only in that build is the count allowed those wake-ups.
#if defined(__SANITIZE_THREAD__)
constexpr long kSanitizerWakesPerSecond = 15;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr long kSanitizerWakesPerSecond = 15;
#else
constexpr long kSanitizerWakesPerSecond = 0;
#endif
#else
constexpr long kSanitizerWakesPerSecond = 0;
#endif

TEST(ProgramWait, TheDoorHardlyWakesAtItsMainMenu) {
  ScratchDir dir;
  PutDoorFile(dir, "GR");
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt));
  caller.ReadFor(milliseconds(300));  // the menu is drawn whole
  const long before = WakeUps(door->Pid());
  constexpr int kSeconds = 3;
  caller.ReadFor(milliseconds(kSeconds * 1000));
  const long woke = WakeUps(door->Pid()) - before;
  EXPECT_LE(woke, kSeconds * (1 + kSanitizerWakesPerSecond)) << "at most one wake-up a second";
  caller.Type("Q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

// The caller's end of a socket line that the harness never drains: the test
// reads it only when told, so the door's output backs up once it stops.
class StalledCaller {
 public:
  StalledCaller() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    // A small send buffer on the door's end: a few drawings of the table fill it.
    const int size = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    fcntl(pair[1], F_SETFD, FD_CLOEXEC);
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    door_end_ = pair[0];
    caller_end_ = pair[1];
  }
  ~StalledCaller() {
    if (door_end_ >= 0) close(door_end_);
    if (caller_end_ >= 0) close(caller_end_);
  }
  bool Ok() const { return caller_end_ >= 0; }
  std::string LineName() const { return "fd:" + std::to_string(door_end_); }
  // The door has its own copy now.
  void ReleaseDoorEnd() {
    close(door_end_);
    door_end_ = -1;
  }
  void Type(std::string_view keys) {
    ASSERT_EQ(send(caller_end_, keys.data(), keys.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(keys.size()));
  }
  // Reads what waits; the sysop's screen is read meanwhile, so the door
  // never waits on it.
  void ReadNow() {
    PumpPtys(5);
    char buffer[4096];
    ssize_t n;
    while ((n = recv(caller_end_, buffer, sizeof buffer, 0)) > 0) got_.append(buffer, n);
  }
  // Reads until what came ends with tail (or with or_tail, when given).
  bool ReadUntilEndsWith(std::string_view tail, std::string_view or_tail = {},
                         milliseconds timeout = milliseconds(10000)) {
    const auto deadline = steady_clock::now() + timeout;
    while (steady_clock::now() < deadline) {
      ReadNow();
      if (got_.ends_with(tail) || (!or_tail.empty() && got_.ends_with(or_tail))) return true;
    }
    return false;
  }
  const std::string& Got() const { return got_; }

 private:
  int door_end_ = -1;
  int caller_end_ = -1;
  std::string got_;
};

int Count(const std::string& text, std::string_view part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ProgramEndSignal : public ::testing::TestWithParam<int> {};

TEST_P(ProgramEndSignal, AtTheTableWithTheCallerNotReadingEndsAtOnceAndRecordsTheGame) {
  const int signal_number = GetParam();
  ScratchDir dir;
  PutDoorFile(dir, "NG");
  StalledCaller caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", caller.LineName()}});
  ASSERT_NE(door, nullptr);
  caller.ReleaseDoorEnd();
  ASSERT_TRUE(caller.ReadUntilEndsWith(kMainMenuPrompt)) << caller.Got();
  caller.Type("P");
  ASSERT_TRUE(caller.ReadUntilEndsWith("Your choice? ")) << caller.Got();
  caller.Type("4");  // Novice: the computer seats wait ten seconds
  for (int pauses = 0; !caller.Got().ends_with(kTablePrompt); ++pauses) {
    ASSERT_LT(pauses, 20) << caller.Got();
    ASSERT_TRUE(caller.ReadUntilEndsWith("[Pause]", kTablePrompt)) << caller.Got();
    if (caller.Got().ends_with("[Pause]")) caller.Type(" ");
  }
  // The caller asks for the table again and again and stops reading: the
  // door's writes back up until they block.
  constexpr int kRedraws = 100;
  caller.Type(std::string(kRedraws, 'R'));
  door->ReadFor(milliseconds(500));

  const auto signalled = steady_clock::now();
  door->SendSignal(signal_number);
  const auto status = door->WaitForExit(milliseconds(3000));
  EXPECT_EQ(status, ExitedWith(0)) << "signal " << signal_number;
  EXPECT_LT(steady_clock::now() - signalled, milliseconds(3000));
  if (!status) door->Kill();

  caller.ReadNow();
  EXPECT_LT(Count(caller.Got(), kTablePrompt), kRedraws) << "the blocked output was dropped";
  const auto records = ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].UserName, "Ada Lovelace");
  EXPECT_EQ(records[0].Stats[4].Games, 1) << "the game in play is counted";
  EXPECT_LT(records[0].Stats[4].Score, 0) << "and scored as a loss";
  EXPECT_TRUE(FileExists(dir.File("KERBLO.BBS")));
  EXPECT_TRUE(FileExists(dir.File("KERBLO.ANS")));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

}  // namespace
}  // namespace kerblo::testing
