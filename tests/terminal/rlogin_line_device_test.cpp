// The rlogin line between a connection and the serial driver: the client's
// window-size messages taken out of the caller's keys wherever they are cut,
// the window they report kept, and the wait for it as long as it is worth.
#include "terminal/rlogin_line_device.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/rlogin_window.h"
#include "support/scripted_device.h"
#include "terminal/rlogin_filter.h"

namespace kerblo {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using testing::RloginWindowMessage;
using testing::ScriptedDevice;

TEST(RloginWindowFilter, TakesOutWindowMessagesWhereverTheyAreCut) {
  const std::string message = "\xff\xffss\0\x18\0\x50\0\0\0\0"s;
  const std::string stream = "ab" + message +
                             "c\xff"
                             "d\xff\xff"
                             "e" +
                             message + RloginWindowMessage(43, 132, 640, 480) + "f";
  const std::string wanted =
      "abc\xff"
      "d\xff\xff"
      "ef";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    RloginWindowFilter filter;
    std::string out = filter.Filter(stream.substr(0, cut));
    out += filter.Filter(stream.substr(cut));
    EXPECT_EQ(out, wanted) << cut;
    // The last whole message is the window.
    EXPECT_EQ(filter.Window(), (WindowSize{132, 43})) << cut;
  }
}

TEST(RloginWindowFilter, KnowsNoWindowUntilAMessageIsWhole) {
  RloginWindowFilter filter;
  const std::string message = RloginWindowMessage(20, 60, 640, 480);
  EXPECT_EQ(filter.Filter(message.substr(0, 11)), "");
  EXPECT_EQ(filter.Window(), std::nullopt);
  EXPECT_EQ(filter.Filter(message.substr(11) + "x"), "x");
  EXPECT_EQ(filter.Window(), (WindowSize{60, 20}));
}

class RloginLineDeviceTest : public ::testing::Test {
 protected:
  void Arrive(const std::string& bytes) {
    std::lock_guard lock(connection_.mutex);
    connection_.incoming.insert(connection_.incoming.end(), bytes.begin(), bytes.end());
    connection_.changed.notify_all();
  }
  std::string ReadData(RloginLineDevice& device) {
    std::array<std::uint8_t, 512> buffer{};
    const DeviceResult got = device.Read(buffer, 10);
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(got.count));
  }

  // Asks as the platform does: counted, and answered as the test says.
  RloginLineDevice::WindowAsk Ask(bool can) {
    return [this, can] {
      ++asks_;
      return can;
    };
  }

  ScriptedDevice::Shared connection_;
  int asks_ = 0;
};

TEST_F(RloginLineDeviceTest, KeysPassAndAMessageSplitAcrossReadsGivesTheWindow) {
  RloginLineDevice device(std::make_unique<ScriptedDevice>(connection_), Ask(true));
  const std::string message = RloginWindowMessage(20, 60, 640, 480);
  Arrive("p" + message.substr(0, 3));
  EXPECT_EQ(ReadData(device), "p");
  Arrive(message.substr(3, 5));
  EXPECT_EQ(ReadData(device), "");
  Arrive(message.substr(8) + "q\xff");
  EXPECT_EQ(ReadData(device), "q");
  // A 255 of the caller's is held only until the next byte shows it is no message.
  Arrive("1");
  EXPECT_EQ(ReadData(device),
            "\xff"
            "1");
  // A window the client sent unasked is the answer: nothing more is asked.
  EXPECT_EQ(device.WaitForWindowSize(milliseconds(20000)), (WindowSize{60, 20}));
  EXPECT_EQ(asks_, 0);
  // The door's bytes pass as they are.
  EXPECT_EQ(device.Write("\xff\xffss", 100).count, 4u);
  std::lock_guard lock(connection_.mutex);
  EXPECT_EQ(connection_.written, "\xff\xffss");
}

TEST_F(RloginLineDeviceTest, AHeldByteAndAFullReadAfterItAreAllGivenInTurn) {
  RloginLineDevice device(std::make_unique<ScriptedDevice>(connection_), Ask(true));
  Arrive("\xff");
  EXPECT_EQ(ReadData(device), "");
  // As many bytes as one read takes: with the 255 held before them, one more
  // than fits, which the next read gives, whatever the connection has then.
  const std::string keys(512, 'k');
  Arrive(keys);
  EXPECT_EQ(ReadData(device), "\xff" + keys.substr(1));
  {
    std::lock_guard lock(connection_.mutex);
    connection_.hung_up = true;
  }
  std::array<std::uint8_t, 512> buffer{};
  const DeviceResult last = device.Read(buffer, 10);
  EXPECT_EQ(last.count, 1u);
  EXPECT_EQ(buffer[0], 'k');
  EXPECT_FALSE(last.hung_up) << "the hang-up comes after the bytes before it";
  EXPECT_TRUE(device.Read(buffer, 10).hung_up);
}

TEST_F(RloginLineDeviceTest, TheClientIsAskedAtTheFirstWaitAndItsAnswerEndsTheWait) {
  // The answer comes only once the request has gone out.
  RloginLineDevice device(std::make_unique<ScriptedDevice>(connection_), [this] {
    ++asks_;
    Arrive(RloginWindowMessage(24, 100, 640, 480));
    return true;
  });
  EXPECT_EQ(asks_, 0) << "nothing is asked before the door waits";
  std::thread receiver([&] {
    std::array<std::uint8_t, 64> buffer{};
    while (!device.Read(buffer, 50).hung_up) {
    }
  });
  // A generous limit: the answer ends the wait long before it.
  EXPECT_EQ(device.WaitForWindowSize(milliseconds(20000)), (WindowSize{100, 24}));
  EXPECT_EQ(device.WaitForWindowSize(milliseconds(20000)), (WindowSize{100, 24}));
  EXPECT_EQ(asks_, 1);
  {
    std::lock_guard lock(connection_.mutex);
    connection_.hung_up = true;
    connection_.changed.notify_all();
  }
  receiver.join();
}

TEST_F(RloginLineDeviceTest, AHangUpEndsTheWaitAndALineThatCannotAskIsNotWaitedOn) {
  RloginLineDevice asked(std::make_unique<ScriptedDevice>(connection_), Ask(true));
  std::thread receiver([&] {
    std::array<std::uint8_t, 64> buffer{};
    while (!asked.Read(buffer, 50).hung_up) {
    }
  });
  std::thread hang_up([&] {
    std::lock_guard lock(connection_.mutex);
    connection_.hung_up = true;
    connection_.changed.notify_all();
  });
  EXPECT_EQ(asked.WaitForWindowSize(milliseconds(20000)), std::nullopt);
  hang_up.join();
  receiver.join();

  for (const bool has_ask : {false, true}) {
    ScriptedDevice::Shared quiet;
    RloginLineDevice unasked(std::make_unique<ScriptedDevice>(quiet),
                             has_ask ? Ask(false) : RloginLineDevice::WindowAsk{});
    EXPECT_EQ(unasked.WaitForWindowSize(milliseconds(20000)), std::nullopt) << has_ask;
  }
}

}  // namespace
}  // namespace kerblo
