// The socket plumbing of the program tests: socket pairs, a loopback listener,
// and reading the door's telnet commands apart from its data.
#include "support/socket_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kerblo::testing {
namespace {

// Kept as a char, so that it compares equal to a received byte whether char is signed or not.
constexpr char kIac = '\xff';

bool IsVerb(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 251 && b <= 254;  // WILL, WONT, DO, DONT
}

}  // namespace

SocketCaller::SocketCaller(Options options) : options_(options) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  // Only the door's end is inherited; the test's end reads without blocking.
  fcntl(pair[1], F_SETFD, FD_CLOEXEC);
  fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
  door_end_ = pair[0];
  fd_ = pair[1];
}

// No sockets are made here. Ok() is true through adoptable_ even before Adopt has brought a
// connection.
SocketCaller::SocketCaller(Options options, std::nullptr_t) : options_(options), adoptable_(true) {}

SocketCaller::~SocketCaller() { ReleaseDoorEnd(); }

// Resetting to -1 lets this be called again, as the destructor does. As long as the test holds
// this copy, the pair's other end stays open, and the door's exit does not show as an end of file
// on fd_.
void SocketCaller::ReleaseDoorEnd() {
  if (door_end_ >= 0) close(door_end_);
  door_end_ = -1;
}

// For port 1 and door end 7 on a telnet line this is KERBLO_COM1 with "telnet:7". Call it before
// ReleaseDoorEnd, after which the number would be -1.
std::pair<std::string, std::string> SocketCaller::EnvFor(int port) const {
  return {"KERBLO_COM" + std::to_string(port),
          (options_.telnet ? "telnet:" : "fd:") + std::to_string(door_end_)};
}

// Whatever line was open before is closed first, and eof_ is cleared so that an earlier end does
// not count against the new connection. The descriptor is owned by this object afterwards.
void SocketCaller::Adopt(int fd) {
  CloseMaster();
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fd_ = fd;
  eof_ = false;
}

void SocketCaller::Feed(std::string_view bytes) {
  std::string data;
  if (!options_.telnet) {
    data = bytes;
  } else {
    for (const char c : bytes) {
      // An empty command_ means plain data is being read. It is a member and not a local, so a
      // command split between two reads is picked up where it stopped.
      if (command_.empty()) {
        if (c == kIac) {
          command_ = c;
        } else {
          data += c;
        }
        continue;
      }
      if (command_.size() == 1 && c == kIac) {
        data += c;  // IAC IAC: the byte 255
        command_.clear();
        continue;
      }
      command_ += c;
      // IAC WILL 1 waits here at two bytes and is stored at three; a command whose second byte is
      // no verb is complete at two.
      if (command_.size() == 2 && IsVerb(c)) continue;  // its option follows
      commands_.push_back(command_);
      command_.clear();
    }
  }
  data_ += data;
  std::string shown;
  for (const char c : data) {
    // XON and XOFF stay in Data() for the tests but are kept from the screen.
    if (c != '\x11' && c != '\x13') shown += c;
  }
  if (options_.utf8_screen) {
    screen_.FeedUtf8(shown);
  } else {
    screen_.FeedCp437(shown);
  }
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still 0, so bind picks a free one and getsockname writes it back into
  // address.
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

int LoopbackListener::Accept(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The ptys are pumped on every pass and the poll is kept to 10 ms, so a door that writes much
    // before it connects does not block on a full pty.
    PumpPtys(0);
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, 10) == 1) return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  return -1;
}

}  // namespace kerblo::testing
