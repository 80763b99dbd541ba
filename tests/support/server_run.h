// The built kerblo-server run by a program test: on loopback ports of its own
// choosing, serving a game directory of the test's, its log read back, and
// callers connecting to it by telnet or rlogin.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/dialogue.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/socket_caller.h"

namespace kerblo::testing {

class ServerRun {
 public:
  // Starts kerblo-server serving dir, with a telnet and an rlogin listener on
  // 127.0.0.1 (ports chosen by the system) and args after them, its nodes' door
  // files under dir/run. A launcher (a program and its arguments, such as
  // setpriv or prlimit) starts the server with its own command line after it.
  explicit ServerRun(const GameDirectory& dir, std::vector<std::string> args = {},
                     std::vector<std::string> launcher = {});
  ~ServerRun();

  bool Ok() const { return telnet_port_ > 0 && rlogin_port_ > 0; }
  int TelnetPort() const { return telnet_port_; }
  int RloginPort() const { return rlogin_port_; }
  // The web listener's port, when args named one ("--web", "127.0.0.1:0"); else 0.
  int WebPort() const;
  // The SSH listener's port, when args named one ("--ssh", "127.0.0.1:0"); else 0.
  int SshPort() const;
  PtySession& Session() { return *session_; }

  // The log (the server's standard error) so far.
  std::string Log() const;
  // Waits, keeping every caller drained, until the log holds text.
  ::testing::AssertionResult WaitForLog(
      const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The node's DOOR32.SYS while its visit lasts.
  std::string NodeDoorFile(int node) const;
  // The visits' processes that have started their door (a child of their own) now.
  std::vector<pid_t> VisitsAtTheDoor() const;

 private:
  const GameDirectory& dir_;
  std::string log_path_;
  std::unique_ptr<PtySession> session_;
  int telnet_port_ = 0;
  int rlogin_port_ = 0;
};

// The processes whose parent is pid, now.
std::vector<pid_t> ChildrenOf(pid_t pid);

// A connection to 127.0.0.1:port (or [::1]:port), -1 when refused.
int ConnectLoopback(int port);
int ConnectLoopback6(int port);

// A telnet caller connected to the server.
std::unique_ptr<SocketCaller> TelnetCaller(int port);
// An rlogin caller that has sent handshake; its screen reads CP437.
std::unique_ptr<SocketCaller> RloginCaller(int port, const std::string& handshake);
// The OpenSSH client calling the server's SSH listener as user, on a rows x
// columns pty of its own, with the options more before the host and command
// after it; its known hosts kept in dir and no key of its own offered, so
// that the server asks for a password where the user is an account.
std::unique_ptr<PtySession> SshClient(const GameDirectory& dir, const ServerRun& server,
                                      const std::string& user, std::vector<std::string> more = {},
                                      std::vector<std::string> command = {}, int rows = 25,
                                      int columns = 80);

// One telnet visit to the server: the name question, then what the password
// questions want.
struct TelnetLogin {
  std::unique_ptr<SocketCaller> caller;
  std::unique_ptr<Dialogue> talk;
  explicit TelnetLogin(int port);
  // The name typed and confirmed.
  ::testing::AssertionResult Name(const std::string& typed);
  // A new name claimed with password, up to the main menu (then left).
  ::testing::AssertionResult Claim(const std::string& name, const std::string& password);
  // A known name and its password, up to the main menu (then left).
  ::testing::AssertionResult LogIn(const std::string& name, const std::string& password);
  // The connection closed with line as the caller's last words.
  ::testing::AssertionResult TurnedAwayWith(const std::string& line);
};

// The handshake of a board sending its caller user ("[KB]rita") with terminal type.
std::string BoardHandshake(const std::string& user, const std::string& terminal = "ansi");

}  // namespace kerblo::testing
