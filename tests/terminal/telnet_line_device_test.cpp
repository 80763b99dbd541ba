// The telnet device between a connection and the serial driver: the door's
// bytes counted back through the doubling of 255 when the connection takes
// only part of them, and the answers to negotiation kept out of every text.
#include "terminal/telnet_line_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "support/linked_telnet.h"
#include "support/scripted_device.h"
#include "terminal/serial_port.h"

namespace kerblo {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using testing::LinkedTelnetCalls;
using testing::ScriptedDevice;

// WILL ECHO and WILL SGA, six bytes; the next two are DONT NAWS from the door and WILL NAWS from
// the client.
const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03";
const std::string kRefuseNaws = "\xff\xfe\x1f";
const std::string kOfferNaws = "\xff\xfb\x1f";

class TelnetLineDeviceTest : public ::testing::Test {
 protected:
  void Arrive(const std::string& bytes) {
    std::lock_guard lock(connection_.mutex);
    connection_.incoming.insert(connection_.incoming.end(), bytes.begin(), bytes.end());
    connection_.changed.notify_all();
  }
  std::string TakeWritten() {
    std::lock_guard lock(connection_.mutex);
    return std::exchange(connection_.written, {});
  }
  void SetRoom(std::size_t room) {
    std::lock_guard lock(connection_.mutex);
    connection_.room = room;
  }
  std::string ReadData() {
    std::array<std::uint8_t, 512> buffer{};
    // The string is built from the count, so NULs in the data survive and a read of nothing gives
    // an empty string.
    const DeviceResult got = device_.Read(buffer, 10);
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(got.count));
  }

  // Declared before device_, which holds a ScriptedDevice built on it: members are destroyed in
  // reverse order, so the device goes while the connection still exists.
  ScriptedDevice::Shared connection_;
  TelnetLineDevice device_{std::make_unique<ScriptedDevice>(connection_), LinkedTelnetCalls()};
};

TEST_F(TelnetLineDeviceTest, OffersAreOwedFromTheStart) {
  EXPECT_TRUE(device_.OwesOutput());
  EXPECT_EQ(device_.SendOwedOutput(10).count, kOpening.size());
  EXPECT_EQ(TakeWritten(), kOpening);
  EXPECT_FALSE(device_.OwesOutput());
}

TEST_F(TelnetLineDeviceTest, ReadGivesTheDataAndOwesTheAnswers) {
  device_.SendOwedOutput(10);
  TakeWritten();
  // Keys, offer and report arrive together. The offer is refused, the report is dropped without an
  // answer, and CR LF is read as one CR. Read leaves the refusal owed until SendOwedOutput.
  Arrive("a" + kOfferNaws + "\xff\xfa\x1f\x00P\x00\x18\xff\xf0"s + "b\r\n");
  EXPECT_EQ(ReadData(), "ab\r");
  ASSERT_TRUE(device_.OwesOutput());
  device_.SendOwedOutput(10);
  EXPECT_EQ(TakeWritten(), kRefuseNaws);
}

TEST_F(TelnetLineDeviceTest, ShortWritesCountTheDoorsBytesThroughTheDoubling) {
  device_.SendOwedOutput(10);
  TakeWritten();
  const std::string text =
      "N\xff"
      "a\xff\xff";  // on the wire: N ff ff a ff ff ff ff
  const std::string wire =
      "N\xff\xff"
      "a\xff\xff\xff\xff";
  // The text's 5 bytes become 8 on the wire. Rooms from 1 to 8 move the place where a write stops:
  // with 7 the first one ends inside the last doubled 255.
  for (std::size_t room = 1; room <= wire.size(); ++room) {
    SCOPED_TRACE("the connection takes " + std::to_string(room) + " bytes a write");
    SetRoom(room);
    std::size_t done = 0;
    for (int tries = 0; done < text.size() && tries < 20; ++tries) {
      // The count is in bytes of text, not of the wire, so it can be added to done and used to
      // resume. Counting wire bytes would skip part of the text.
      done += device_.Write(std::string_view(text).substr(done), 10).count;
    }
    EXPECT_EQ(done, text.size());
    // A half-sent 255 is finished before anything else.
    while (device_.OwesOutput()) device_.SendOwedOutput(10);
    SetRoom(SIZE_MAX);
    // The bar shows that nothing is left over: a missing or repeated half of a 255 would show up
    // before it.
    device_.Write("|", 10);
    EXPECT_EQ(TakeWritten(), wire + "|");
  }
}

TEST_F(TelnetLineDeviceTest, AnAnswerBegunIsFinishedBeforeTheNextText) {
  device_.SendOwedOutput(10);
  TakeWritten();
  Arrive(kOfferNaws);
  ReadData();
  SetRoom(2);
  // Two of the refusal's three bytes go out. The write below must send the third first, or the
  // client would take the t as the option; that byte is not part of the returned 4.
  device_.SendOwedOutput(10);
  SetRoom(SIZE_MAX);
  EXPECT_EQ(device_.Write("text", 10).count, 4u);
  EXPECT_EQ(TakeWritten(), kRefuseNaws + "text");
}

// Through the serial driver: the client keeps offering while the door writes
// texts in pieces; every text still reaches the client whole.
TEST_F(TelnetLineDeviceTest, AnswersNeverLandInsideATextOfTheDriver) {
  // A text of 22 bytes needs at least five writes, leaving gaps where an answer could be put in by
  // mistake.
  SetRoom(5);
  SerialPort port;
  port.OpenDevice(std::make_unique<TelnetLineDevice>(std::make_unique<ScriptedDevice>(connection_),
                                                     LinkedTelnetCalls()),
                  nullptr);
  const std::string text = "<0123456789abcdefghij>";
  std::thread client([&] {
    for (int i = 0; i < 200; ++i) {
      Arrive(kOfferNaws);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int i = 0; i < 200; ++i) port.Send(text);
  client.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string written;
  // Waits for 6 + 200 * (22 + 3) = 5006 bytes. The deadline turns a lost byte into a failed check
  // instead of a hang.
  do {
    std::this_thread::sleep_for(milliseconds(20));
    std::lock_guard lock(connection_.mutex);
    written = connection_.written;
  } while (written.size() < kOpening.size() + 200 * (text.size() + kRefuseNaws.size()) &&
           std::chrono::steady_clock::now() < deadline);
  port.ClosePort(false);
  // Take the texts out: what stays are whole answers only.
  std::string rest;
  std::size_t texts = 0;
  for (std::size_t at = 0; at < written.size();) {
    // A text broken by an answer fails this comparison and its bytes fall into rest, so both the
    // count of texts and the size of rest go wrong.
    if (written.compare(at, text.size(), text) == 0) {
      ++texts;
      at += text.size();
    } else {
      rest += written[at++];
    }
  }
  EXPECT_EQ(texts, 200u);
  ASSERT_EQ(rest.size(), kOpening.size() + 200 * kRefuseNaws.size());
  EXPECT_EQ(rest.substr(0, kOpening.size()), kOpening);
  for (std::size_t at = kOpening.size(); at < rest.size(); at += 3) {
    ASSERT_EQ(rest.substr(at, 3), kRefuseNaws) << "at " << at;
  }
}

// The door asks for the window and waits for the answer, which the serial
// driver's receiver reads meanwhile.
class TelnetWindowTest : public ::testing::Test {
 protected:
  ScriptedDevice::Shared window_connection_;
  TelnetLineDevice asking_{std::make_unique<ScriptedDevice>(window_connection_),
                           LinkedTelnetCalls(), TelnetFilter::Options{.ask_window_size = true}};
  void ArriveAsking(const std::string& bytes) {
    std::lock_guard lock(window_connection_.mutex);
    window_connection_.incoming.insert(window_connection_.incoming.end(), bytes.begin(),
                                       bytes.end());
    window_connection_.changed.notify_all();
  }
  // Reads the asking device on another thread, as the receiver does.
  std::optional<WindowSize> WaitWhileReading(milliseconds limit) {
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
      std::array<std::uint8_t, 64> buffer{};
      while (!stop) asking_.Read(buffer, 5);
    });
    const std::optional<WindowSize> window = asking_.WaitForWindowSize(limit);
    // The thread refers to stop on this stack, so it has to be told to end and be joined before
    // the function returns.
    stop = true;
    receiver.join();
    return window;
  }
};

TEST_F(TelnetWindowTest, TheOffersAskForTheWindow) {
  asking_.SendOwedOutput(10);
  std::lock_guard lock(window_connection_.mutex);
  EXPECT_EQ(window_connection_.written, kOpening + "\xff\xfd\x1f");
}

TEST_F(TelnetWindowTest, TheReportEndsTheWaitAtOnce) {
  ArriveAsking(kOfferNaws + "\xff\xfa\x1f\x00<\x00\x14\xff\xf0"s);
  const auto start = std::chrono::steady_clock::now();
  const std::optional<WindowSize> window = WaitWhileReading(milliseconds(5000));
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(*window, (WindowSize{60, 20}));
  // One second below the limit leaves slack for a slow machine and still tells an early end from a
  // wait that ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
}

TEST_F(TelnetWindowTest, SilenceOrARefusalEndsTheWaitAtItsLimit) {
  ArriveAsking("abc\xff\xfc\x1f");
  // A refusal leaves the answer awaited in the filter, so it is treated like silence. The test
  // checks the missing size, not the time taken.
  EXPECT_EQ(WaitWhileReading(milliseconds(50)), std::nullopt);
}

TEST_F(TelnetLineDeviceTest, ADeviceThatDidNotAskHasNoWindowToWaitFor) {
  Arrive("\xff\xfa\x1f\x00<\x00\x14\xff\xf0"s);
  ReadData();
  // The report was read, but this device did not ask, so even a well-formed size is not handed
  // out.
  EXPECT_EQ(device_.WaitForWindowSize(milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace kerblo
