// The serial driver on a real pty, the test holding the master as the caller:
// flow control both ways, the full ring, output and hang-up; and the modem
// lines' rules on a scripted device.
#include "terminal/serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/line_device_open.h"
#include "platform/line_device_wake.h"
#include "platform/poll_waiter.h"
#include "support/pty_session.h"
#include "support/scripted_device.h"

namespace kerblo {
namespace {

using std::chrono::milliseconds;
using testing::CallerLine;
using testing::ScriptedDevice;

// The longest a test waits for the receiver or the caller to see what must
// come; generous, as a loaded machine may run the receiver thread late. Only a
// failing test ever waits this long.
constexpr milliseconds kFlowWait(10000);

// Bytes that are never flow control, so every one of them is stored.
std::string Payload(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>('A' + i % 26);
  return bytes;
}

long CountOf(const std::string& bytes, char c) { return std::count(bytes.begin(), bytes.end(), c); }

std::string ReadAll(SerialPort& port) {
  std::string got;
  std::uint8_t byte = 0;
  while (port.ReadRemoteByte(byte)) got += static_cast<char>(byte);
  return got;
}

class SerialPortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(caller_.Ok());
    PortOpening opening;
    opening.wake = &wake_;
    ASSERT_TRUE(OpenPortOn(port_, caller_.SlavePath(), 2400, 'N', 8, 1, opening)) << opening.error;
  }

  // Types bytes as the caller and waits until the receiver has taken them all.
  void Type(std::string_view bytes) {
    const std::uint64_t target = port_.BytesTaken() + bytes.size();
    ASSERT_TRUE(caller_.Type(bytes));
    ASSERT_TRUE(caller_.WaitUntil([&] { return port_.BytesTaken() >= target; }, kFlowWait))
        << "the receiver took " << port_.BytesTaken() << " of " << target << " bytes";
  }

  // What the caller has received; reads for a moment first so that a byte the
  // driver should not have sent has the time to show.
  const std::string& Received() {
    caller_.ReadFor(milliseconds(50));
    return caller_.Output();
  }

  // Waits until the caller has received count XOFFs (the receiver sends them
  // from its own thread, which a loaded machine may run late), then reads on.
  const std::string& ReceivedAfterXoffs(int count) {
    caller_.WaitUntil([&] { return CountOf(caller_.Output(), kXoff) >= count; }, kFlowWait);
    return Received();
  }

  CallerLine caller_;
  EventFdWake wake_;
  SerialPort port_;
};

TEST_F(SerialPortOnPty, FlowControlBytesNeverArriveAsKeys) {
  Type(
      "a\x13"
      "b\x11"
      "c\x13\x13"
      "d");
  EXPECT_TRUE(port_.RemotePaused());
  EXPECT_EQ(ReadAll(port_), "abcd");
  Type("\x11");
  EXPECT_FALSE(port_.RemotePaused());
  EXPECT_FALSE(port_.ByteWaiting());
}

TEST_F(SerialPortOnPty, XoffAtThreeQuartersAgainAtNineTenthsXonWhenReadDown) {
  Type(Payload(3068));
  EXPECT_EQ(CountOf(Received(), kXoff), 0);
  Type(Payload(1));  // 3069 held
  EXPECT_EQ(ReceivedAfterXoffs(1), std::string(1, kXoff));
  EXPECT_TRUE(port_.XoffSent());
  Type(Payload(611));  // 3680 held: no second XOFF yet
  EXPECT_EQ(CountOf(Received(), kXoff), 1);
  Type(Payload(1));  // exactly 3681
  EXPECT_EQ(CountOf(ReceivedAfterXoffs(2), kXoff), 2);
  Type(Payload(300));  // 3981: past the second threshold nothing more
  EXPECT_EQ(Received(), std::string(2, kXoff));

  std::uint8_t byte = 0;
  while (port_.ReceiveCount() > 1024) ASSERT_TRUE(port_.ReadRemoteByte(byte));
  EXPECT_EQ(CountOf(Received(), kXon), 0);
  ASSERT_TRUE(port_.ReadRemoteByte(byte));  // 1023 held
  ASSERT_TRUE(caller_.WaitUntil([&] { return CountOf(caller_.Output(), kXon) == 1; }, kFlowWait));
  ReadAll(port_);
  EXPECT_EQ(Received(), std::string(2, kXoff) + std::string(1, kXon));
  EXPECT_FALSE(port_.XoffSent());
}

TEST_F(SerialPortOnPty, CallerXoffHoldsTheXonUntilXon) {
  Type(Payload(3069));
  ASSERT_EQ(ReceivedAfterXoffs(1), std::string(1, kXoff));
  Type("\x13");
  std::uint8_t byte = 0;
  while (port_.ReceiveCount() > 1023) ASSERT_TRUE(port_.ReadRemoteByte(byte));
  caller_.ReadFor(milliseconds(300));
  EXPECT_EQ(caller_.Output(), std::string(1, kXoff)) << "the XON went out while paused";
  EXPECT_EQ(port_.TransmitWaiting(), 1);

  Type("\x11");
  // The receiver writes the XON before it moves past it in the ring, so the
  // caller may hold the byte a moment before the ring shows it gone.
  caller_.WaitUntil(
      [&] { return CountOf(caller_.Output(), kXon) >= 1 && port_.TransmitWaiting() == 0; },
      kFlowWait);
  EXPECT_EQ(caller_.Output(), std::string(1, kXoff) + std::string(1, kXon));
  EXPECT_EQ(port_.TransmitWaiting(), 0);
  EXPECT_EQ(port_.ReceiveCount(), 1023) << "flow-control bytes are not stored";
}

TEST_F(SerialPortOnPty, ByteBeyondTheRingIsDroppedWithEveryLaterOneUntilTheNextRead) {
  const std::string held = Payload(4095);
  Type(held);
  EXPECT_EQ(port_.ReceiveCount(), 4095);
  EXPECT_FALSE(port_.ReceiveBlocked());
  Type("X");
  EXPECT_TRUE(port_.ReceiveBlocked());
  Type("YZ");
  Type("\x13");  // flow control still works while blocked
  EXPECT_TRUE(port_.RemotePaused());
  EXPECT_EQ(port_.ReceiveCount(), 4095);

  std::uint8_t byte = 0;
  ASSERT_TRUE(port_.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'A');
  EXPECT_FALSE(port_.ReceiveBlocked());
  Type("W");
  EXPECT_EQ(ReadAll(port_), held.substr(1) + "W");
}

TEST_F(SerialPortOnPty, SendReachesTheCallerWholeAndInOrder) {
  const std::string text = std::string("\x1b[1;36m") + Payload(3000) + "\n\r\xcd\xfe";
  port_.Send(text);
  ASSERT_TRUE(caller_.WaitUntil([&] { return caller_.Output().size() >= text.size(); }, kFlowWait));
  EXPECT_EQ(caller_.Output(), text);
  EXPECT_TRUE(port_.CarrierPresent());
  EXPECT_TRUE(port_.ClearToSend());
}

TEST_F(SerialPortOnPty, ArrivingBytesRaiseTheWakeAndTheWaitLowersIt) {
  auto raised = [&](int timeout_ms) {
    pollfd fd{wake_.Fd(), POLLIN, 0};
    return poll(&fd, 1, timeout_ms) == 1;
  };
  PollWaiter waiter;
  waiter.RegisterWake(wake_);
  EXPECT_FALSE(port_.ByteWaiting());
  EXPECT_FALSE(raised(0));
  ASSERT_TRUE(caller_.Type("k"));
  EXPECT_TRUE(raised(1000));
  EXPECT_TRUE(port_.ByteWaiting());
  std::uint8_t byte = 0;
  ASSERT_TRUE(port_.ReadRemoteByte(byte));
  EXPECT_FALSE(port_.ByteWaiting());
  EXPECT_TRUE(raised(0)) << "a look alone never lowers the wake";
  waiter.WaitForInput(std::nullopt);  // returns at once: the wake is up
  EXPECT_FALSE(raised(0)) << "a wake left up would keep every later poll from sleeping";
}

// The door's own port: its receiver waits for the line's first use, so the
// first screen goes out before the thread is made. Whatever the first use, the
// caller's bytes typed before it are then taken, and nothing is lost.
TEST(SerialPortFirstUse, TheReceiverStartsAtTheLinesFirstUseAndTakesWhatCameBefore) {
  // Each use gives back the caller's bytes it took itself: the receiver may
  // store the waiting byte before a first read looks at the ring.
  const struct {
    const char* use;
    std::function<std::string(SerialPort&)> first_use;
    const char* caller_sees;
  } uses[] = {
      {"a send",
       [](SerialPort& port) {
         port.Send("Active at");
         return std::string();
       },
       "Active at!"},
      {"a look for a byte",
       [](SerialPort& port) {
         port.ByteWaiting();
         return std::string();
       },
       "!"},
      {"a read",
       [](SerialPort& port) {
         std::uint8_t byte = 0;
         return port.ReadRemoteByte(byte) ? std::string(1, static_cast<char>(byte)) : "";
       },
       "!"},
  };
  for (const auto& u : uses) {
    SCOPED_TRACE(u.use);
    CallerLine caller;
    ASSERT_TRUE(caller.Ok());
    EventFdWake wake;
    SerialPort port;
    PortOpening opening;
    opening.wake = &wake;
    opening.receiver_at_first_use = true;
    ASSERT_TRUE(OpenPortOn(port, caller.SlavePath(), 2400, 'N', 8, 1, opening)) << opening.error;
    ASSERT_TRUE(caller.Type("k"));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(port.BytesTaken(), 0u) << "nothing reads the line before its first use";
    const std::string taken = u.first_use(port);
    ASSERT_TRUE(caller.WaitUntil([&] { return port.BytesTaken() == 1; }, kFlowWait));
    EXPECT_EQ(taken + ReadAll(port), "k");
    port.Send("!");
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Output().ends_with("!"); }, kFlowWait));
    EXPECT_EQ(caller.Output(), u.caller_sees);
    port.ClosePort(false);
  }
}

TEST(SerialPortFirstUse, APortClosedBeforeItsFirstUseNeverStartsItsReceiver) {
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  SerialPort port;
  PortOpening opening;
  opening.receiver_at_first_use = true;
  ASSERT_TRUE(OpenPortOn(port, caller.SlavePath(), 2400, 'N', 8, 1, opening)) << opening.error;
  ASSERT_TRUE(caller.Type("k"));
  port.ClosePort(false);
  std::uint8_t byte = 0;
  EXPECT_FALSE(port.ReadRemoteByte(byte));
  EXPECT_EQ(port.BytesTaken(), 0u);
}

TEST_F(SerialPortOnPty, CallerHangingUpIsLossOfCarrierWithinASecond) {
  ASSERT_TRUE(port_.CarrierPresent());
  caller_.HangUp();
  const auto start = std::chrono::steady_clock::now();
  while (port_.CarrierPresent()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(5));
  }
  // Output to the gone line is not an error and does not wait.
  const auto before = std::chrono::steady_clock::now();
  port_.Send("Returning you back to the BBS...\n\r");
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(500));
  port_.ClosePort(false);
  EXPECT_FALSE(port_.PortOpen());
}

TEST_F(SerialPortOnPty, HangUpInTheMiddleOfOutputEndsTheSend) {
  // The caller stops reading, so the text backs up in the pty until it hangs up.
  const std::string text = Payload(1 << 20);
  const auto start = std::chrono::steady_clock::now();
  std::thread hang_up([&] {
    std::this_thread::sleep_for(milliseconds(200));
    caller_.HangUp();
  });
  port_.Send(text);
  const auto took = std::chrono::steady_clock::now() - start;
  hang_up.join();
  EXPECT_LT(took, milliseconds(1200));
  EXPECT_FALSE(port_.CarrierPresent());
}

TEST_F(SerialPortOnPty, OutputNobodyReadsIsGivenUpAfterTheStallTime) {
  EXPECT_EQ(port_.SendStallLimit(), milliseconds(SerialPort::kSendStallMs));
  EXPECT_EQ(SerialPort::kSendStallMs, 5000);
  const milliseconds stall(300);
  port_.SetSendStallLimit(stall);
  const std::string text = Payload(1 << 20);
  const auto start = std::chrono::steady_clock::now();
  port_.Send(text);
  const auto first = std::chrono::steady_clock::now() - start;
  EXPECT_GE(first, stall);
  EXPECT_LT(first, stall + milliseconds(2000));
  // Until the caller reads again, later texts do not wait as long.
  const auto again = std::chrono::steady_clock::now();
  port_.Send(text);
  EXPECT_LT(std::chrono::steady_clock::now() - again, milliseconds(500));
  EXPECT_TRUE(port_.CarrierPresent()) << "a caller who does not read is still there";
}

TEST_F(SerialPortOnPty, ReopeningKeepsTheRingAndTheLine) {
  Type("ab");
  PortOpening opening;
  ASSERT_TRUE(OpenPortOn(port_, caller_.SlavePath(), 19200, 'N', 8, 1, opening));
  Type("c");
  EXPECT_EQ(ReadAll(port_), "abc");
  port_.Send("ok");
  ASSERT_TRUE(caller_.WaitForOutput("ok", kFlowWait));
}

// --- A device whose modem lines the test sets --------------------------------

class SerialPortModemLines : public ::testing::Test {
 protected:
  void SetUp() override { port_.OpenDevice(std::make_unique<ScriptedDevice>(line_), nullptr); }
  void SetModem(ModemStatus modem) {
    std::lock_guard lock(line_.mutex);
    line_.modem = modem;
  }
  void Arrive(const std::string& bytes) {
    const std::uint64_t target = port_.BytesTaken() + bytes.size();
    {
      std::lock_guard lock(line_.mutex);
      line_.incoming.insert(line_.incoming.end(), bytes.begin(), bytes.end());
      line_.changed.notify_all();
    }
    ASSERT_TRUE(Eventually([&] { return port_.BytesTaken() >= target; }));
  }
  std::string Written() {
    std::lock_guard lock(line_.mutex);
    return line_.written;
  }
  static bool Eventually(const std::function<bool()>& done, milliseconds timeout = kFlowWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }

  ScriptedDevice::Shared line_;
  SerialPort port_;
};

TEST_F(SerialPortModemLines, CarrierIsDcdAndClearToSendIsCts) {
  EXPECT_TRUE(port_.CarrierPresent());
  SetModem({true, false, false, true});
  EXPECT_FALSE(port_.CarrierPresent());
  EXPECT_FALSE(port_.ClearToSend());
  SetModem({true, true, true, false});
  EXPECT_TRUE(port_.CarrierPresent());
  EXPECT_TRUE(port_.ClearToSend());
}

TEST_F(SerialPortModemLines, OutputWaitsForCtsAndIsDroppedWhenCarrierGoesWithIt) {
  SetModem({true, true, false, true});
  std::thread sender([&] { port_.Send("hello"); });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Written(), "") << "sent while CTS was low";
  SetModem({true, true, true, false});  // DSR does not gate the main line's output
  sender.join();
  EXPECT_EQ(Written(), "hello");

  SetModem({true, false, false, true});
  const auto before = std::chrono::steady_clock::now();
  port_.Send("lost");
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(500));
  EXPECT_EQ(Written(), "hello");
}

TEST_F(SerialPortModemLines, FlowControlBytesWaitForBothCtsAndDsr) {
  SetModem({true, true, true, false});
  Arrive(Payload(3069));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Written(), "") << "XOFF went out with DSR low";
  SetModem({true, true, true, true});
  ASSERT_TRUE(Eventually([&] { return Written() == std::string(1, kXoff); }));

  SetModem({true, true, false, true});
  std::uint8_t byte = 0;
  while (port_.ReceiveCount() > 1023) ASSERT_TRUE(port_.ReadRemoteByte(byte));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Written(), std::string(1, kXoff)) << "XON went out with CTS low";
  SetModem({true, true, true, true});
  ASSERT_TRUE(Eventually([&] { return Written() == std::string(1, kXoff) + char(kXon); }));
}

// Counts how often the receiver tells the main line something happened.
class CountingWake : public WakeSignal {
 public:
  void Raise() override { ++raised; }
  std::atomic<int> raised{0};
};

TEST(SerialPortCarrier, ALostOrReturningCarrierWakesTheMainLineOnlyWhenItChanges) {
  ScriptedDevice::Shared line;
  CountingWake wake;
  SerialPort port;
  port.OpenDevice(std::make_unique<ScriptedDevice>(line), &wake);
  const auto modem_changes = [&](ModemStatus modem) {
    std::lock_guard lock(line.mutex);
    line.modem = modem;
    // As the device's watcher of the modem lines does on a change.
    line.interrupted = true;
    line.changed.notify_all();
  };
  const auto raised_becomes = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + kFlowWait;
    while (wake.raised < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    return wake.raised.load();
  };
  modem_changes({true, false, true, true});  // DCD drops
  EXPECT_EQ(raised_becomes(1), 1);
  EXPECT_FALSE(port.CarrierPresent());
  modem_changes({true, false, false, true});  // only CTS: the carrier is as it was
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(wake.raised, 1);
  modem_changes({true, true, true, true});  // DCD back
  EXPECT_EQ(raised_becomes(2), 2);
  port.ClosePort(false);
}

TEST_F(SerialPortModemLines, ClosingKeepsDtrUnlessAskedAndKeepsTheRing) {
  Arrive("xy");
  port_.ClosePort(false);
  EXPECT_TRUE(line_.closed);
  EXPECT_FALSE(line_.dtr_dropped);
  EXPECT_FALSE(port_.PortOpen());
  EXPECT_FALSE(port_.CarrierPresent());
  EXPECT_EQ(ReadAll(port_), "xy");
  port_.Send("nowhere");  // nothing is open: nothing happens
  port_.ClosePort(false);
}

TEST(PortBuffers, DefaultsComeFromTheReceiveSizeLessOne) {
  struct Case {
    std::int16_t receive, transmit, xoff, xoff_again, xon;
    PortBuffers expected;
  };
  const Case cases[] = {
      {4096, 0, 0, 0, 0, {4096, 1132, 3069, 3681, 1023}},
      {0, -1, -5, 0, 0, {4096, 1132, 3069, 3681, 1023}},
      {1024, 64, 0, 0, 0, {1024, 64, 765, 918, 255}},
      {4096, 0, 2000, 2500, 100, {4096, 1132, 2000, 2500, 100}},
  };
  for (const Case& c : cases) {
    const PortBuffers got = MakePortBuffers(c.receive, c.transmit, c.xoff, c.xoff_again, c.xon);
    EXPECT_EQ(got.receive_size, c.expected.receive_size) << c.receive;
    EXPECT_EQ(got.transmit_size, c.expected.transmit_size) << c.receive;
    EXPECT_EQ(got.xoff, c.expected.xoff) << c.receive;
    EXPECT_EQ(got.xoff_again, c.expected.xoff_again) << c.receive;
    EXPECT_EQ(got.xon, c.expected.xon) << c.receive;
  }
}

}  // namespace
}  // namespace kerblo
