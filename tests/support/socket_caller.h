// The caller's end of a socket line: one end of a socket pair whose other end
// the door inherits (fd:<n> or telnet:<n>), or the connection the door made to
// a listener of the test's (tcp:). Read like the ptys, from the test's thread;
// on a telnet line the door's commands are kept apart from its data.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/pty_session.h"

namespace kerblo::testing {

class SocketCaller : public PtyEndpoint {
 public:
  struct Options {
    bool telnet = false;       // the door speaks telnet on this line
    bool utf8_screen = false;  // the screen reads the data as UTF-8, not CP437
  };

  // Makes the socket pair (see DoorEnd).
  explicit SocketCaller(Options options);
  // For a connection accepted from a listener: Adopt gives it.
  SocketCaller(Options options, std::nullptr_t);
  ~SocketCaller() override;

  bool Ok() const { return fd_ >= 0 || adoptable_; }
  // The door's end of the pair, inherited by the next program started; let go
  // of with ReleaseDoorEnd once the door has started.
  int DoorEnd() const { return door_end_; }
  void ReleaseDoorEnd();
  // {"KERBLO_COMn", "telnet:<door end>"} or "fd:<door end>".
  std::pair<std::string, std::string> EnvFor(int port) const;
  // Takes over a connected socket.
  void Adopt(int fd);

  // What the door sent with the telnet commands taken out (255 once for
  // IAC IAC), and the commands, each as its bytes.
  const std::string& Data() const { return data_; }
  const std::vector<std::string>& Commands() const { return commands_; }

  // Closes the caller's end: the door sees the connection gone.
  void HangUp() { CloseMaster(); }

 protected:
  void Feed(std::string_view bytes) override;

 private:
  Options options_;
  bool adoptable_ = false;
  int door_end_ = -1;
  std::string data_;
  std::vector<std::string> commands_;
  std::string command_;  // a command cut off at the end of a read
};

// A listening socket on the loopback address for a tcp: line.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  bool Ok() const { return fd_ >= 0; }
  int Port() const { return port_; }
  // The listening socket itself, for a door that is handed it as its line.
  int Fd() const { return fd_; }
  // Waits for the door's connection, keeping the ptys drained; -1 on timeout.
  int Accept(milliseconds timeout);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace kerblo::testing
