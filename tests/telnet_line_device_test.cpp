// The telnet device between a connection and the serial driver: the door's
// bytes counted back through the doubling of 255 when the connection takes
// only part of them, and the answers to negotiation kept out of every text.
#include "terminal/telnet_line_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "terminal/serial_port.h"

namespace kerblo {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

// These are telnet commands: 255 opens one, the next byte is the verb and the last the option. The
// strings hold no zero byte, so building them from plain literals keeps their full length.
const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03";
const std::string kRefuseNaws = "\xff\xfe\x1f";
const std::string kOfferNaws = "\xff\xfb\x1f";

// A connection that takes at most `room` bytes per write and hands out what
// the client sent.
class FakeConnection : public LineDevice {
 public:
  // The state lives outside the connection because the device owns and destroys the connection,
  // while the test still has to feed it and read what was written. The device may be used from
  // another thread, so the fields are reached under the mutex.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::uint8_t> incoming;
    std::string written;
    // The limit applies to one write and not to the total: with room 5, a 22-byte text needs at
    // least five writes.
    std::size_t room = SIZE_MAX;
    bool interrupted = false;
  };
  explicit FakeConnection(Shared& shared) : shared_(shared) {}

  // Returns early when bytes are there or an interrupt is set, otherwise after the timeout with a
  // count of 0. The second member stays false, so an empty read is not an error here.
  DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    std::unique_lock lock(shared_.mutex);
    shared_.changed.wait_for(lock, milliseconds(timeout_ms),
                             [&] { return !shared_.incoming.empty() || shared_.interrupted; });
    // Clearing the flag lets one interrupt end one read. An interrupt that came before the read
    // began is still set and ends it at once.
    shared_.interrupted = false;
    std::size_t n = 0;
    while (n < buffer.size() && !shared_.incoming.empty()) {
      buffer[n++] = shared_.incoming.front();
      shared_.incoming.pop_front();
    }
    return {n, false};
  }
  DeviceResult Write(std::string_view bytes, int) override {
    std::lock_guard lock(shared_.mutex);
    const std::size_t n = std::min(bytes.size(), shared_.room);
    shared_.written.append(bytes.substr(0, n));
    return {n, false};
  }
  ModemStatus Modem() override { return {}; }
  bool HungUp() override { return false; }
  void Interrupt() override {
    std::lock_guard lock(shared_.mutex);
    shared_.interrupted = true;
    shared_.changed.notify_all();
  }
  void Close(bool) override {}

 private:
  Shared& shared_;
};

class TelnetLineDeviceTest : public ::testing::Test {
 protected:
  void Arrive(const std::string& bytes) {
    std::lock_guard lock(connection_.mutex);
    connection_.incoming.insert(connection_.incoming.end(), bytes.begin(), bytes.end());
    connection_.changed.notify_all();
  }
  // Empties the record as it returns it, so the next check sees just what was written since this
  // one.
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
    const DeviceResult got = device_.Read(buffer, 10);
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(got.count));
  }

  // Declared before the device, so it is built first and destroyed last; the connection inside the
  // device holds a reference to it.
  FakeConnection::Shared connection_;
  TelnetLineDevice device_{std::make_unique<FakeConnection>(connection_)};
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
  // The s suffix keeps the zero bytes, which would otherwise end the literal. Between the offer
  // and the final 255 240 stands a window size of 80 (the letter P) by 24. It must leave no trace
  // in the data and gets no answer of its own. The b stands in its own literal because it is a hex
  // digit and would join the escape before it. Of the CR LF pair the door sees the CR.
  Arrive("a" + kOfferNaws + "\xff\xfa\x1f\x00P\x00\x18\xff\xf0"s + "b\r\n");
  EXPECT_EQ(ReadData(), "ab\r");
  ASSERT_TRUE(device_.OwesOutput());
  device_.SendOwedOutput(10);
  EXPECT_EQ(TakeWritten(), kRefuseNaws);
}

TEST_F(TelnetLineDeviceTest, ShortWritesCountTheDoorsBytesThroughTheDoubling) {
  device_.SendOwedOutput(10);
  TakeWritten();
  const std::string text = "N\xff" "a\xff\xff";  // on the wire: N ff ff a ff ff ff ff
  const std::string wire = "N\xff\xff" "a\xff\xff\xff\xff";
  // Going through the sizes 1 to 8 puts a cut at every place in the wire form. With room 2, for
  // example, the first write ends after "N ff", in the middle of a doubled 255.
  for (std::size_t room = 1; room <= wire.size(); ++room) {
    SCOPED_TRACE("the connection takes " + std::to_string(room) + " bytes a write");
    SetRoom(room);
    std::size_t done = 0;
    // Each try goes on from the bytes counted so far, so a wrong count would lose or repeat some
    // in the wire form. The limit of 20 ends the loop if the count stops growing.
    for (int tries = 0; done < text.size() && tries < 20; ++tries) {
      done += device_.Write(std::string_view(text).substr(done), 10).count;
    }
    EXPECT_EQ(done, text.size());
    // A half-sent 255 is finished before anything else.
    while (device_.OwesOutput()) device_.SendOwedOutput(10);
    SetRoom(SIZE_MAX);
    // The extra byte shows that nothing is left over to slip in ahead of later text.
    device_.Write("|", 10);
    EXPECT_EQ(TakeWritten(), wire + "|");
  }
}

TEST_F(TelnetLineDeviceTest, AnAnswerBegunIsFinishedBeforeTheNextText) {
  device_.SendOwedOutput(10);
  TakeWritten();
  Arrive(kOfferNaws);
  ReadData();
  // Two of the answer's three bytes go out, leaving the last one owed when the text arrives.
  SetRoom(2);
  device_.SendOwedOutput(10);
  SetRoom(SIZE_MAX);
  // The count covers the four bytes of text and leaves out the answer byte sent ahead of them.
  EXPECT_EQ(device_.Write("text", 10).count, 4u);
  EXPECT_EQ(TakeWritten(), kRefuseNaws + "text");
}

// Through the serial driver: the client keeps offering while the door writes
// texts in pieces; every text still reaches the client whole.
TEST_F(TelnetLineDeviceTest, AnswersNeverLandInsideATextOfTheDriver) {
  SetRoom(5);
  SerialPort port;
  // This second device shares the fixture's connection state. The fixture's own device is not used
  // here, so its opening offers stay unsent and the record holds one set.
  port.OpenDevice(std::make_unique<TelnetLineDevice>(std::make_unique<FakeConnection>(connection_)),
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
  // The deadline turns lost bytes into failed checks below instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string written;
  do {
    std::this_thread::sleep_for(milliseconds(20));
    std::lock_guard lock(connection_.mutex);
    written = connection_.written;
  } while (written.size() < 200 * (text.size() + kRefuseNaws.size()) &&
           std::chrono::steady_clock::now() < deadline);
  port.ClosePort(false);
  // Take the texts out: what stays are whole answers only.
  std::string rest;
  std::size_t texts = 0;
  // A text broken by an answer does not match at its start, so its bytes fall into the rest one at
  // a time and both the count of texts and the size of the rest come out wrong.
  for (std::size_t at = 0; at < written.size();) {
    if (written.compare(at, text.size(), text) == 0) {
      ++texts;
      at += text.size();
    } else {
      rest += written[at++];
    }
  }
  EXPECT_EQ(texts, 200u);
  // 6 bytes of offers and 200 answers of 3 make 606. The size is asserted first so that the steps
  // of three below stay within whole answers.
  ASSERT_EQ(rest.size(), kOpening.size() + 200 * kRefuseNaws.size());
  EXPECT_EQ(rest.substr(0, kOpening.size()), kOpening);
  for (std::size_t at = kOpening.size(); at < rest.size(); at += 3) {
    ASSERT_EQ(rest.substr(at, 3), kRefuseNaws) << "at " << at;
  }
}

}  // namespace
}  // namespace kerblo
