// The relays' account of the door's end and their one policy, on a door of the
// test's own: the exit code a shell would give, the few seconds its last words
// have, the signals passed on and the end of file a door gets when its caller
// goes.
#include "platform/door_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kerblo {
namespace {

// A door that ends when the test says, and says what it was asked.
class FakeDoor final : public DoorChild {
 public:
  std::optional<ChildEnd> TryReap() override {
    calls.emplace_back("try");
    return ended ? std::optional<ChildEnd>(end) : std::nullopt;
  }
  ChildEnd Wait() override {
    calls.emplace_back("wait");
    return end;
  }
  void Terminate() override {
    calls.emplace_back("terminate");
    end = ChildEnd{.pid = 7, .exit_code = -1, .signal = kTerminateSignal};
  }

  bool ended = false;
  ChildEnd end;
  std::vector<std::string> calls;
};

TEST(DoorWatch, TheExitCodeIsTheDoorsOr128AndItsSignal) {
  struct Case {
    int exit_code;
    int signal_number;
    int want;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{3, 0, 3}, Case{-1, 9, 137}, Case{-1, 15, 143}, Case{-1, 1, 129}}) {
    SCOPED_TRACE(std::to_string(c.exit_code) + "/" + std::to_string(c.signal_number));
    FakeDoor door;
    DoorWatch watch(door);
    EXPECT_FALSE(watch.Check(1000));
    EXPECT_FALSE(watch.HasEnded());
    door.ended = true;
    door.end = ChildEnd{.pid = 7, .exit_code = c.exit_code, .signal = c.signal_number};
    EXPECT_TRUE(watch.Check(1000));
    EXPECT_EQ(watch.Finish(true), c.want);
    // Seen once, the end is not asked for again, nor the door ended.
    EXPECT_EQ(door.calls, (std::vector<std::string>{"try", "try"}));
  }
}

TEST(DoorWatch, TheLastWordsHaveTheirSecondsFromTheEndSeen) {
  FakeDoor door;
  DoorWatch watch(door);
  EXPECT_FALSE(watch.LastWordsOver(1'000'000));  // a running door has no deadline
  door.ended = true;
  ASSERT_TRUE(watch.Check(5000));
  EXPECT_FALSE(watch.LastWordsOver(5000));
  EXPECT_FALSE(watch.LastWordsOver(5000 + kDoorLastWordsMs - 1));
  EXPECT_TRUE(watch.LastWordsOver(5000 + kDoorLastWordsMs));
  // Later checks keep the first deadline.
  EXPECT_TRUE(watch.Check(7000));
  EXPECT_TRUE(watch.LastWordsOver(5000 + kDoorLastWordsMs));
}

TEST(DoorWatch, ADoorNotSeenToEndIsWaitedForAndAskedToEndWhenTold) {
  {
    FakeDoor door;
    door.end = ChildEnd{.pid = 7, .exit_code = 2, .signal = 0};
    DoorWatch watch(door);
    EXPECT_EQ(watch.Finish(false), 2);
    EXPECT_EQ(door.calls, std::vector<std::string>{"wait"});
  }
  {
    FakeDoor door;
    DoorWatch watch(door);
    EXPECT_FALSE(watch.Check(0));
    EXPECT_EQ(watch.Finish(true), 128 + kTerminateSignal);
    EXPECT_EQ(door.calls, (std::vector<std::string>{"try", "terminate", "wait"}));
    EXPECT_TRUE(watch.HasEnded());
  }
}

// The signals a visit is sent while it relays, as they come on its descriptor.
TEST(DoorRelayPolicy, TheSignalsThatEndAVisitAskTheDoorToEndAndAChildsEndDoesNot) {
  struct Case {
    int signal_number;
    bool passed_on;
  };
  for (const Case& c :
       {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGHUP, true}, Case{SIGCHLD, false}}) {
    SCOPED_TRACE(c.signal_number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, c.signal_number);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &before), 0);
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    FakeDoor door;
    DoorRelayPolicy policy(door);
    policy.TakeSignals(fd);  // nothing has come yet
    EXPECT_TRUE(door.calls.empty());
    ASSERT_EQ(raise(c.signal_number), 0);  // pending on this thread, read by the descriptor
    policy.TakeSignals(fd);
    EXPECT_EQ(door.calls,
              c.passed_on ? std::vector<std::string>{"terminate"} : std::vector<std::string>{});
    close(fd);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
  }
  // Each time one comes, it is passed on again.
  FakeDoor door;
  DoorRelayPolicy policy(door);
  policy.Signalled(ServerSignals{.stop = true});
  policy.Signalled(ServerSignals{.reload = true, .child = true});
  EXPECT_EQ(door.calls, (std::vector<std::string>{"terminate", "terminate"}));
}

TEST(DoorRelayPolicy, ACallerWhoGoesLeavesTheDoorReadingEndOfFileOnceItsKeysAreIn) {
  FakeDoor door;
  DoorRelayPolicy policy(door);
  RelayTurn turn = policy.Turn(RelaySides{}, 0);
  EXPECT_FALSE(turn.stop || turn.door_eof || turn.close_caller);
  EXPECT_EQ(turn.wait_ms, -1);  // a running door: the relay sleeps until a descriptor wakes
  // Gone with keys still on their way: they go in first.
  turn = policy.Turn(RelaySides{.caller_open = false, .for_door = true}, 10);
  EXPECT_FALSE(turn.stop || turn.door_eof);
  turn = policy.Turn(RelaySides{.caller_open = false}, 20);
  EXPECT_TRUE(turn.door_eof);
  EXPECT_FALSE(turn.stop);
  // Told once; the relay waits for the door to end, passing the signals on.
  turn = policy.Turn(RelaySides{.caller_open = false}, 30);
  EXPECT_FALSE(turn.stop || turn.door_eof);
  EXPECT_EQ(turn.wait_ms, -1);
  // The door closes its socket as it leaves: still running, still waited for.
  turn = policy.Turn(RelaySides{.caller_open = false, .door_open = false}, 40);
  EXPECT_FALSE(turn.stop || turn.door_eof);
  door.ended = true;
  door.end = ChildEnd{.pid = 7, .exit_code = 0, .signal = 0};
  turn = policy.Turn(RelaySides{.caller_open = false, .door_open = false}, 50);
  EXPECT_TRUE(turn.stop);
  EXPECT_FALSE(turn.close_caller);  // nobody to close
  EXPECT_EQ(policy.Finish(), 0);
  EXPECT_EQ(std::count(door.calls.begin(), door.calls.end(), "terminate"), 0);
}

TEST(DoorRelayPolicy, ADoorSocketAlreadyClosedIsNotToldEndOfFile) {
  FakeDoor door;
  DoorRelayPolicy policy(door);
  const RelayTurn turn = policy.Turn(RelaySides{.caller_open = false, .door_open = false}, 0);
  EXPECT_FALSE(turn.door_eof || turn.stop);
}

TEST(DoorRelayPolicy, TheDoorsLastWordsGoOutUntilTheyAreDoneOrTheirTimeIsOver) {
  // Done: the door's socket closed and nothing left for the caller.
  {
    FakeDoor door;
    DoorRelayPolicy policy(door);
    door.ended = true;
    door.end = ChildEnd{.pid = 7, .exit_code = 3, .signal = 0};
    RelayTurn turn = policy.Turn(RelaySides{.for_caller = true}, 1000);
    EXPECT_TRUE(policy.DoorEnded());
    EXPECT_TRUE(turn.close_caller);
    EXPECT_FALSE(turn.stop);
    EXPECT_EQ(turn.wait_ms, kDoorLastWordsMs);
    turn = policy.Turn(RelaySides{.door_open = false, .for_caller = true}, 1500);
    EXPECT_FALSE(turn.stop || turn.close_caller);  // the close is asked for once
    EXPECT_EQ(turn.wait_ms, kDoorLastWordsMs - 500);
    turn = policy.Turn(RelaySides{.door_open = false}, 1600);
    EXPECT_TRUE(turn.stop);
    EXPECT_EQ(policy.Finish(), 3);
  }
  // Cut: a caller who does not take them, or a door's socket that stays open.
  for (const RelaySides sides :
       {RelaySides{.for_caller = true}, RelaySides{.door_open = true, .for_caller = false}}) {
    FakeDoor door;
    DoorRelayPolicy policy(door);
    door.ended = true;
    door.end = ChildEnd{.pid = 7, .exit_code = -1, .signal = 9};
    EXPECT_FALSE(policy.Turn(sides, 1000).stop);
    EXPECT_FALSE(policy.Turn(sides, 1000 + kDoorLastWordsMs - 1).stop);
    EXPECT_EQ(policy.Turn(sides, 1000 + kDoorLastWordsMs - 1).wait_ms, 1);
    EXPECT_TRUE(policy.Turn(sides, 1000 + kDoorLastWordsMs).stop);
    EXPECT_EQ(policy.Finish(), 128 + 9);
  }
  // A caller gone once the door has ended: over at once.
  FakeDoor door;
  DoorRelayPolicy policy(door);
  door.ended = true;
  EXPECT_TRUE(policy.Turn(RelaySides{.caller_open = false, .for_caller = true}, 0).stop);
}

TEST(DoorRelayPolicy, ADoorWhoseEndWasNotSeenIsAskedToEndAndWaitedFor) {
  FakeDoor door;
  DoorRelayPolicy policy(door);
  EXPECT_FALSE(policy.Turn(RelaySides{}, 0).stop);
  EXPECT_EQ(policy.Finish(), 128 + kTerminateSignal);
  EXPECT_EQ(door.calls, (std::vector<std::string>{"try", "terminate", "wait"}));
}

}  // namespace
}  // namespace kerblo
