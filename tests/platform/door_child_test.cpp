// The relays' account of the door's end, on a door of the test's own: the exit
// code a shell would give, and the few seconds its last words have.
#include "platform/door_child.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kerblo
