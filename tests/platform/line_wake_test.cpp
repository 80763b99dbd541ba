// The line's wake against the door's one wait: whatever the line comes to (a
// byte, a hang-up, the carrier dropped, a hang-up signal) at whatever point of
// a pass of the wait, the poll that follows wakes for it. The real receiver
// thread, eventfd and poll run; the seams are the clock read that begins a
// pass, the carrier and byte looks, and the moment before the poll sleeps.
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/watchdog.h"
#include "platform/line_device_wake.h"
#include "platform/poll_waiter.h"
#include "platform/signals.h"
#include "support/fakes.h"
#include "support/scripted_device.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"
#include "terminal/serial_port.h"

namespace kerblo {
namespace {

using testing::FakeClock;
using testing::FakeKeyboard;
using testing::ScriptedDevice;

enum class Mark { kByte, kHangUp, kCarrierDropped, kHangUpSignal };

const char* NameOf(Mark mark) {
  switch (mark) {
    case Mark::kByte:
      return "a byte";
    case Mark::kHangUp:
      return "a hang-up";
    case Mark::kCarrierDropped:
      return "the carrier dropped";
    case Mark::kHangUpSignal:
      return "a hang-up signal";
  }
  return "?";
}

// The points of the first pass of a wait, in the order the wait reaches them.
const char* const kMoments[] = {"the first clock read", "the pass's clock read",
                                "after the carrier look", "after the byte look", "before the poll"};
constexpr int kMomentCount = 5;

// True when a poll on the line's wake or the signals' wake would end at once.
bool WakeUp(const EventFdWake& wake) {
  std::vector<pollfd> fds = {{wake.Fd(), POLLIN, 0}};
  if (SignalWakeFd() >= 0) fds.push_back({SignalWakeFd(), POLLIN, 0});
  return poll(fds.data(), fds.size(), 0) > 0;
}

// One wait of the door on a driver over a scripted device, the mark made at
// one chosen moment.
class WakeRace {
 public:
  WakeRace(Mark mark, int moment) : mark_(mark), moment_(moment) {
    port_.OpenDevice(std::make_unique<ScriptedDevice>(device_), &wake_);
    poll_waiter_.RegisterWake(wake_);
    console_.AttachLine(&line_);
    info_.ConnectBps = 2400;
    info_.SecondsLeft = 3600;
    info_.MinutesLeft = 60;
    info_.DoorFileWritten = std::int64_t{12} * 3600;
    clock_.Set(12 * 3600 + 0.5);
  }
  ~WakeRace() {
    port_.ClosePort(false);
    ClearSignalFlags();
  }

  // Runs the door's wait until it ends.
  void Run() { WaitForEvent(door_); }

  bool MarkMade() const { return marked_; }
  int WaitsThatWouldHaveSlept() const { return lost_; }
  const DoorState& State() const { return state_; }
  bool KeyWaiting() { return console_.DoorKeyPressed(); }

 private:
  // Every seam counts as one moment; the mark is made at the chosen one and
  // has fully reached the driver (its wake raised) before the wait goes on.
  void Seam() {
    if (seen_++ != moment_ || marked_) return;
    marked_ = true;
    if (mark_ == Mark::kHangUpSignal) {
      std::raise(SIGHUP);
      return;
    }
    {
      std::lock_guard lock(device_.mutex);
      if (mark_ == Mark::kByte) device_.incoming.push_back('k');
      if (mark_ == Mark::kHangUp) device_.hung_up = true;
      if (mark_ == Mark::kCarrierDropped) {
        device_.modem = {true, false, true, true};
        device_.interrupted = true;  // as the watcher of the modem lines does
      }
      device_.changed.notify_all();
    }
    pollfd fd{wake_.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 10000), 1) << "the receiver never raised the wake";
  }

  class SeamClock : public Clock {
   public:
    explicit SeamClock(WakeRace& race) : race_(race) {}
    ClockTime Now() override {
      race_.Seam();
      return race_.clock_.Now();
    }
    std::int32_t SecondsOfDayAt(std::int64_t seconds_since_epoch) override {
      return race_.clock_.SecondsOfDayAt(seconds_since_epoch);
    }

   private:
    WakeRace& race_;
  };

  class SeamLine : public Line {
   public:
    explicit SeamLine(WakeRace& race) : race_(race) {}
    void Send(std::string_view bytes) override { race_.port_.Send(bytes); }
    bool ReadRemoteByte(std::uint8_t& byte) override { return race_.port_.ReadRemoteByte(byte); }
    bool ByteWaiting() override {
      const bool waiting = race_.port_.ByteWaiting();
      race_.Seam();
      return waiting;
    }
    bool CarrierPresent() override {
      const bool present = race_.port_.CarrierPresent();
      race_.Seam();
      return present;
    }

   private:
    WakeRace& race_;
  };

  // The real poll, except that a poll that would sleep with the mark already
  // made is counted and not slept (it would sleep to the wait's deadline).
  class SeamWaiter : public Waiter {
   public:
    explicit SeamWaiter(WakeRace& race) : race_(race) {}
    void WaitForInput(std::optional<ClockTime> deadline) override {
      race_.Seam();
      if (race_.marked_ && !WakeUp(race_.wake_)) {
        ++race_.lost_;
        return;
      }
      race_.poll_waiter_.WaitForInput(deadline);
    }
    bool EndRequested() override { return race_.poll_waiter_.EndRequested(); }

   private:
    WakeRace& race_;
  };

  const Mark mark_;
  const int moment_;
  int seen_ = 0;
  bool marked_ = false;
  int lost_ = 0;

  ScriptedDevice::Shared device_;
  EventFdWake wake_;
  SerialPort port_;
  FakeClock clock_;
  PollWaiter poll_waiter_{nullptr, [this] { return clock_.Seconds(); }};
  SeamClock seam_clock_{*this};
  SeamLine line_{*this};
  SeamWaiter waiter_{*this};
  FakeKeyboard keyboard_;
  LocalScreen screen_{nullptr, false};
  DoorConsole console_{screen_, keyboard_};
  DoorInfo info_;
  DoorState state_;
  Door door_{console_, seam_clock_, waiter_, info_, state_};
};

TEST(LineWake, NothingTheLineComesToAtAnyPointOfAPassIsSleptThrough) {
  InstallSignalHandlers();
  ClearSignalFlags();
  // Many rounds of each, so that the receiver thread meets every moment with
  // every timing a busy machine gives it.
  constexpr int kRounds = 40;
  for (const Mark mark : {Mark::kByte, Mark::kHangUp, Mark::kCarrierDropped, Mark::kHangUpSignal}) {
    for (int moment = 0; moment < kMomentCount; ++moment) {
      for (int round = 0; round < kRounds; ++round) {
        WakeRace race(mark, moment);
        race.Run();
        const std::string what = std::string(NameOf(mark)) + " at " + kMoments[moment];
        ASSERT_TRUE(race.MarkMade()) << what;
        ASSERT_EQ(race.WaitsThatWouldHaveSlept(), 0) << what << ": the wake was lost";
        if (mark == Mark::kByte) {
          EXPECT_TRUE(race.KeyWaiting()) << what;
          EXPECT_FALSE(race.State().LeaveNow) << what;
        } else {
          EXPECT_TRUE(race.State().LeaveNow) << what;
          EXPECT_EQ(race.State().CarrierLost, mark != Mark::kHangUpSignal) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kerblo
