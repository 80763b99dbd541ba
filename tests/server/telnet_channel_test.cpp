// The telnet caller's channel on a socket pair: the bytes its client sees, the
// terminal type it asks for and keeps, and the caller's own bytes passed on.
#include "server/telnet_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/server_process.h"
#include "platform/server_sockets.h"
#include "support/linked_telnet.h"

namespace kerblo {
namespace {

using namespace std::string_literals;
using testing::LinkedTelnetCalls;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe",
                  SB = "\xfa", SE = "\xf0";
const std::string TTYPE = "\x18", NAWS = "\x1f", ECHO = "\x01", SGA = "\x03";
const std::string kOpening = IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + TTYPE;
const std::string kTypeRequest = IAC + SB + TTYPE + "\x01"s + IAC + SE;
constexpr int kDeadlineMs = 10000;

// The server's end of a connection as a channel, and the client's end.
class Connection {
 public:
  Connection() {
    const auto pair = MakeSocketPair();
    if (pair) {
      server_fd_ = pair->first;
      client_fd_ = pair->second;
      channel_.emplace(server_fd_, LinkedTelnetCalls());
    }
  }
  ~Connection() {
    channel_.reset();
    if (server_fd_ >= 0) CloseDescriptor(server_fd_);
    if (client_fd_ >= 0) CloseDescriptor(client_fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return channel_.has_value(); }
  TelnetChannel& Channel() { return *channel_; }

  // The client sends bytes, each piece (of at most 1024 bytes, what the
  // channel reads at once) in a write of its own, which the channel reads;
  // the caller's data that came of them is kept.
  void ClientSends(std::initializer_list<std::string> pieces) {
    for (const std::string& piece : pieces) {
      ASSERT_TRUE(WriteWithin(client_fd_, piece, kDeadlineMs));
      ASSERT_EQ(channel_->Read(data_, kDeadlineMs), ChannelRead::kData);
    }
  }

  // Everything the server sent the client by now.
  std::string ClientReceived() {
    std::string received;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
      const IoResult got = ReadWithin(client_fd_, buffer, 0);
      if (got.status != IoStatus::kOk || got.count == 0) return received;
      received.append(reinterpret_cast<const char*>(buffer.data()), got.count);
    }
  }

  std::string TakeData() { return std::exchange(data_, {}); }

 private:
  int server_fd_ = -1;
  int client_fd_ = -1;
  std::optional<TelnetChannel> channel_;
  std::string data_;
};

TEST(TelnetChannel, AsksForTheTerminalTypeAndKeepsItWhateverPiecesItComesIn) {
  Connection connection;
  ASSERT_TRUE(connection.Ok());
  EXPECT_EQ(connection.ClientReceived(), kOpening);
  EXPECT_EQ(connection.Channel().TerminalType(), "");

  // The client agrees to the echo and offers its type; the request goes out.
  connection.ClientSends({IAC + DO + ECHO + IAC + WILL, TTYPE + "r"});
  EXPECT_EQ(connection.ClientReceived(), kTypeRequest);
  // The report in four writes, with the caller's keys around it.
  connection.ClientSends({"i" + IAC + SB, TTYPE + "\x00XTE"s, "RM-256", "COLOR" + IAC + SE + "ta"});
  EXPECT_EQ(connection.Channel().TerminalType(), "XTERM-256COLOR");
  EXPECT_EQ(connection.TakeData(), "rita");
  EXPECT_EQ(connection.ClientReceived(), "");

  // The door's own bytes, 255 doubled.
  ASSERT_TRUE(connection.Channel().Write("Ada\xff"));
  EXPECT_EQ(connection.ClientReceived(), "Ada\xff\xff");
}

TEST(TelnetChannel, AClientThatRefusesOrNeverAnswersStillGetsThrough) {
  const struct {
    const char* what;
    std::string client;
    std::string answered;
  } cases[] = {
      {"refused", IAC + WONT + TTYPE + "rita\r", ""},
      {"never answered", "rita\r", ""},
      // The window size is the door's to ask for, once it runs: refused here.
      {"refused, the window offered", IAC + WONT + TTYPE + IAC + WILL + NAWS + "rita\r",
       IAC + DONT + NAWS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connection connection;
    ASSERT_TRUE(connection.Ok());
    EXPECT_EQ(connection.ClientReceived(), kOpening);
    connection.ClientSends({c.client});
    EXPECT_EQ(connection.TakeData(), "rita\r");
    EXPECT_EQ(connection.ClientReceived(), c.answered);
    EXPECT_EQ(connection.Channel().TerminalType(), "");
  }
}

TEST(TelnetChannel, AnOversizedOrGarbledTypeIsKeptCutAndPrintable) {
  Connection connection;
  ASSERT_TRUE(connection.Ok());
  connection.ClientSends({IAC + WILL + TTYPE});
  EXPECT_EQ(connection.ClientReceived(), kOpening + kTypeRequest);
  connection.ClientSends({IAC + SB + TTYPE + "\x00"s + std::string(900, 'v'), std::string(900, 'v'),
                          "t100" + IAC + SE + "k"});
  EXPECT_EQ(connection.Channel().TerminalType(), std::string(TelnetFilter::kMaxTerminalType, 'v'));
  connection.ClientSends({IAC + SB + TTYPE + "\x00\x1b]0;title\x07xterm\r\n"s + IAC + SE});
  EXPECT_EQ(connection.Channel().TerminalType(), "]0;titlexterm");
  EXPECT_EQ(connection.TakeData(), "k");
}

}  // namespace
}  // namespace kerblo
