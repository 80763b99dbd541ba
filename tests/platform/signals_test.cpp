// Signals only set flags; the wait turns them into the visit's end. Closed
// standard descriptors are filled before any file is opened.
#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/poll_waiter.h"
#include "platform/standard_fds.h"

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

TEST_F(SignalsTest, TheWaitReportsASignalEveryTimeUntilCleared) {
  PollWaiter waiter;
  int calls = 0;
  waiter.OnVisitEndSignal([&] { ++calls; });
  waiter.WaitForInput(0);
  EXPECT_EQ(calls, 0);
  ::raise(SIGTERM);
  waiter.WaitForInput(10);
  waiter.WaitForInput(10);
  EXPECT_EQ(calls, 2);
}

TEST(PollWaiter, WakesForARegisteredDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "w", 1), 1);
  PollWaiter waiter;
  waiter.Register(fds[0]);
  waiter.Register(fds[0]);
  // Readable already: the wait returns at once however long it may be.
  for (int i = 0; i < 100; ++i) waiter.WaitForInput(60000);
  waiter.Unregister(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(SafeStandardDescriptors, FillsClosedOnesWithDevNull) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(0);
    ::close(2);
    if (!SafeStandardDescriptors()) ::_exit(1);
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

}  // namespace
}  // namespace kerblo
