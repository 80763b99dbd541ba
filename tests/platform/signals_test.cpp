// Signals only set flags; the wait turns them into the visit's end. Closed
// standard descriptors are filled before any file is opened.
#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/dos_error.h"
#include "platform/poll_waiter.h"
#include "platform/standard_fds.h"
#include "platform/system_clock.h"

namespace kerblo {
namespace {

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearSignalFlags();
  }
  void TearDown() override {
    ClearSignalFlags();
    for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
  }
};

TEST_F(SignalsTest, EachSignalSetsItsFlag) {
  const struct {
    int signal_number;
    bool hangup;
  } cases[] = {{SIGHUP, true}, {SIGINT, false}, {SIGTERM, false}};
  for (const auto& c : cases) {
    ClearSignalFlags();
    EXPECT_FALSE(VisitEndSignalled());
    ::raise(c.signal_number);
    EXPECT_TRUE(VisitEndSignalled()) << c.signal_number;
    EXPECT_EQ(HangupSignalled(), c.hangup) << c.signal_number;
  }
}

TEST_F(SignalsTest, SigpipeIsIgnored) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST_F(SignalsTest, ASignalWakesAWaitWithoutDeadlineAndStaysReportedUntilCleared) {
  PollWaiter waiter;
  EXPECT_FALSE(waiter.EndRequested());
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(::getpid(), SIGTERM);
  });
  waiter.WaitForInput(std::nullopt);  // nothing else could end this wait
  signaller.join();
  EXPECT_TRUE(waiter.EndRequested());
  const auto start = std::chrono::steady_clock::now();
  waiter.WaitForInput(std::nullopt);
  waiter.WaitForInput(std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "once signalled, every wait returns at once";
  EXPECT_TRUE(waiter.EndRequested());
  ClearSignalFlags();
  EXPECT_FALSE(waiter.EndRequested());
}

TEST(PollWaiter, WakesForARegisteredDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "w", 1), 1);
  PollWaiter waiter;
  waiter.Register(fds[0]);
  waiter.Register(fds[0]);
  // Readable already: the wait returns at once, with no deadline at all.
  for (int i = 0; i < 100; ++i) waiter.WaitForInput(std::nullopt);
  waiter.Unregister(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

// The poll's timeout for a deadline on the PC clock, at a given time of day.
TEST(PollWaiter, SleepsUntilTheClockReadsTheDeadline) {
  double now = 12 * 3600 + 0.5;
  PollWaiter waiter(nullptr, [&now] { return now; });
  const struct {
    double now;
    ClockTime deadline;
    int least_ms, most_ms;
  } cases[] = {
      // The first tick of 12:00:01 is at 1.0 s or a little after.
      {12 * 3600 + 0.5, {12, 0, 1, 0}, 500, 560},
      // Reached or passed (up to twelve hours back): at once.
      {12 * 3600 + 0.5, {12, 0, 0, 0}, 0, 0},
      {12 * 3600 + 0.5, {1, 0, 0, 0}, 0, 0},
      // After midnight.
      {86399.9, {0, 0, 0, 0}, 100, 160},
      {86390.0, {0, 0, 5, 0}, 15000, 15060},
      // The next tick after a reading: at most one tick on.
      {1000.0, NextReading(PcClockTime(1000.0)), 1, 56},
  };
  for (const auto& c : cases) {
    now = c.now;
    const int timeout = waiter.TimeoutFor(c.deadline);
    EXPECT_GE(timeout, c.least_ms) << c.now;
    EXPECT_LE(timeout, c.most_ms) << c.now;
    if (timeout > 0) {
      now = std::fmod(c.now + timeout / 1000.0, 86400.0);  // the time of day wraps
      EXPECT_EQ(waiter.TimeoutFor(c.deadline), 0) << "the clock reads the deadline then";
      const int past =
          (HundredthsOfDay(PcClockTime(now)) - HundredthsOfDay(c.deadline) + 8640000) % 8640000;
      EXPECT_LT(past, 10) << c.now;
    }
  }
  EXPECT_EQ(waiter.TimeoutFor(std::nullopt), -1);
}

TEST(PollWaiter, APendingEscapeOnTheCallersLineShortensTheSleep) {
  double now = 12 * 3600 + 0.5;
  PollWaiter waiter(nullptr, [&now] { return now; });
  int due = -1;
  waiter.WatchPendingKeys([&due] { return due; });
  const ClockTime in_a_second{12, 0, 1, 0};
  EXPECT_GE(waiter.TimeoutFor(in_a_second), 500) << "nothing pending";
  EXPECT_EQ(waiter.TimeoutFor(std::nullopt), -1);
  due = 30;
  EXPECT_EQ(waiter.TimeoutFor(in_a_second), 30);
  EXPECT_EQ(waiter.TimeoutFor(std::nullopt), 30);
  EXPECT_EQ(waiter.TimeoutFor(ClockTime{12, 0, 0, 0}), 0) << "a deadline passed still wins";
}

TEST(PollWaiter, ARealWaitEndsWhenTheSystemClockReadsTheDeadline) {
  PollWaiter waiter;
  const ClockTime deadline = PcClockTime(LocalSecondsSinceMidnight() + 0.3);
  waiter.WaitForInput(deadline);
  const ClockTime woke = PcClockTime(LocalSecondsSinceMidnight());
  const int late = (HundredthsOfDay(woke) - HundredthsOfDay(deadline) + 8640000) % 8640000;
  EXPECT_LT(late, 100) << "woke at or just after the deadline, not before it";
}

TEST(SafeStandardDescriptors, FillsClosedOnesWithDevNull) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(0);
    ::close(2);
    if (!SafeStandardDescriptors().Ok()) ::_exit(1);
    struct stat null_status = {};
    struct stat status = {};
    if (::stat("/dev/null", &null_status) != 0) ::_exit(2);
    for (const int fd : {0, 2}) {
      if (::fstat(fd, &status) != 0 || status.st_rdev != null_status.st_rdev) ::_exit(3);
    }
    // The next file opened cannot be one of the three.
    const int next = ::open("/dev/null", O_RDONLY);
    ::_exit(next > 2 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With no descriptor to spare, a closed one cannot be filled: the failure says
// so with DOS's "too many open files", and the program must not go on.
TEST(SafeStandardDescriptors, TellsWhenAClosedOneCannotBeFilled) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(0);
    ::close(1);
    const struct rlimit one_descriptor = {1, 1};
    if (::setrlimit(RLIMIT_NOFILE, &one_descriptor) != 0) ::_exit(100);
    ::_exit(SafeStandardDescriptors().ExitCode);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDosTooManyFiles);
}

}  // namespace
}  // namespace kerblo
