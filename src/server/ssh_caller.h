// An SSH caller's connection, served with libssh in the visit's own process:
// the key exchange under the server's Ed25519 host key, the player's password
// checked against KERBLO.PWD by SSH's own password authentication, one session
// channel with its pty and shell; then the name dialogue (for a new player)
// and the door's bytes through that channel. Every other request (exec, a
// subsystem such as sftp, port, agent and X11 forwarding) is refused.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "platform/outcome.h"
#include "server/caller_channel.h"
#include "server/name_dialogue.h"

namespace kerblo {

struct SshSettings {
  std::string host_key;          // the Ed25519 host key's file
  int idle_ms = 60000;           // no step of the login for this long ends it
  int overall_ms = 120000;       // the login, up to the shell
  int wrong_password_ms = 2000;  // the wait after each wrong password
  // Told what the caller asked for and was refused, each kind once, for the log.
  std::function<void(const std::string&)> note;
};

// What the login came to.
struct SshLogin {
  // The account's name when the caller gave its password; empty for a caller
  // whose user name is no account ("new", or a name not yet claimed), who
  // answers the name dialogue inside the session.
  std::string name;
  std::string terminal;  // the pty request's terminal type, "" without one
  int columns = 0;       // its window; 0 when not told
  int rows = 0;
  // No session: kVisitEndedEarly, and why for the log.
  Outcome outcome;
};

// The user name an SSH caller logs in with, as the record name it asks for;
// "" when it names no player ("new", or nothing a name can be made of).
std::string SshAccountName(std::string_view user);

class SshCaller : public CallerChannel {
 public:
  // Takes the connection fd (closed with the caller).
  SshCaller(int fd, SshSettings settings);
  ~SshCaller() override;
  SshCaller(const SshCaller&) = delete;
  SshCaller& operator=(const SshCaller&) = delete;

  // The key exchange, the authentication and the session channel, up to the
  // shell request. passwords.find and .matches check an account's password,
  // passwords.pause waits after a wrong one.
  SshLogin LogIn(const PlayerPasswords& passwords);

  ChannelRead Read(std::string& data, int timeout_ms) override;
  bool Write(std::string_view bytes) override;
  std::string TerminalType() const override;
  // When the connection came, on MonotonicMilliseconds' clock: the questions
  // inside the session have what is left of the whole login's time.
  std::int64_t StartedMs() const;

  // Relays between the channel and door_fd, the door's socket, until the door
  // has ended, as DoorRelayPolicy says; the caller gets the door's last words,
  // its exit status and a close. signal_fd is OpenServerSignals'. The visit's
  // exit code.
  int RelayToDoor(int door_fd, pid_t door, int signal_fd);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerblo
