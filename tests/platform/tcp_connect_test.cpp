// Connecting to the BBS's listener: made, refused, or not made in the time
// allowed (a listener whose queue is full never answers the handshake).
#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kerblo {
namespace {

// A loopback listener with a queue of the given length; port 0 on failure.
struct Listener {
  explicit Listener(int backlog) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, backlog) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = std::to_string(ntohs(address.sin_port));
    }
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  std::string port;
};

TEST(ConnectToListener, ConnectsToALoopbackListener) {
  Listener listener(4);
  ASSERT_FALSE(listener.port.empty());
  std::string error;
  const int fd = ConnectToListener("127.0.0.1", listener.port, 5000, error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the BBS's programs do not inherit it";
  const int accepted = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(write(fd, "k", 1), 1);
  char got = 0;
  EXPECT_EQ(read(accepted, &got, 1), 1);
  EXPECT_EQ(got, 'k');
  close(accepted);
  close(fd);
}

TEST(ConnectToListener, RefusedWhereNobodyListens) {
  std::string port;
  {
    Listener gone(4);
    port = gone.port;
  }
  std::string error;
  EXPECT_EQ(ConnectToListener("127.0.0.1", port, 5000, error), -1);
  EXPECT_EQ(error, "connection to 127.0.0.1:" + port + " refused");
}

TEST(ConnectToListener, GivesUpWhenTheHandshakeIsNotAnsweredInTime) {
  Listener full(0);
  ASSERT_FALSE(full.port.empty());
  std::string error;
  // The first connection fills the queue; the next one waits unanswered.
  const int first = ConnectToListener("127.0.0.1", full.port, 5000, error);
  ASSERT_GE(first, 0) << error;
  EXPECT_EQ(ConnectToListener("127.0.0.1", full.port, 300, error), -1);
  EXPECT_EQ(error, "no answer from 127.0.0.1:" + full.port + " in 0.3 s");
  close(first);
}

}  // namespace
}  // namespace kerblo
