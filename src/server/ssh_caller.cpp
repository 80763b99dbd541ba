// The SSH caller's libssh session: the server side of the key exchange, the
// password authentication, the session channel, and the relay to the door, all
// driven by libssh's callbacks from one poll in the visit's own process.
#include "server/ssh_caller.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/descriptors.h"
#include "platform/door_child.h"
#include "platform/exit_codes.h"
#include "platform/server_sockets.h"
#include "platform/system_clock.h"
#include "records/player_name.h"

namespace kerblo {
namespace {

// Counted over the whole connection in wrong_, so changing the user name between tries does not
// start the count again.
constexpr int kWrongPasswordsAllowed = 3;
// In seconds, unlike the limits in milliseconds around it, and a long, because libssh reads
// SSH_OPTIONS_TIMEOUT through a pointer to long.
constexpr long kKeyExchangeSeconds = 10;
// How long one write of keys may wait on the door before the relay counts the door as closed.
constexpr int kDoorWriteLimitMs = 10000;
// How long the client may take to close its end after the door's.
constexpr std::int64_t kGoodbyeMs = 2000;

// A login that ended without a session, said in how for the log.
SshLogin Failed(std::string how) {
  SshLogin login;
  login.outcome = Outcome(kVisitEndedEarly, std::move(how));
  return login;
}

}  // namespace

// An empty result means there is no account to look up, and both authentication callbacks then let
// the caller in without one. The comparison with "New" relies on CapitalizeName having run first.
std::string SshAccountName(std::string_view user) {
  std::string name = CapitalizeName(std::string(user));
  // "new" asks for a new player; a name with @ is another board's player, who
  // comes by rlogin.
  if (name == "New" || name.find('@') != std::string::npos) return {};
  return name;
}

// LogIn comes first, then Read and Write for any questions, then RelayToDoor, which also takes
// over keys not yet read. The callbacks run on the calling thread while it is inside a libssh
// call; they leave their results in the fields, which the loops here look at after each poll. No
// locks are needed for that.
class SshCaller::Impl {
 public:
  // Takes over fd. A constructor has no result to fail with, so null handles from libssh are left
  // for LogIn to report.
  Impl(int fd, SshSettings settings) : settings_(std::move(settings)), fd_(fd) {
    (void)ssh_init();
    bind_ = ssh_bind_new();
    session_ = ssh_new();
  }

  // The event goes before the session it polls. The channel has no free of its own, since ssh_free
  // releases a session's channels with it.
  ~Impl() {
    if (event_ != nullptr) ssh_event_free(event_);
    if (session_ != nullptr) {
      // A negative fd_ means the session took the connection, so it is the one to end it.
      // Otherwise the descriptor is still ours and is closed below.
      if (fd_ < 0) ssh_disconnect(session_);
      ssh_free(session_);
    }
    if (bind_ != nullptr) ssh_bind_free(bind_);
    if (fd_ >= 0) CloseDescriptor(fd_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SshLogin LogIn(const PlayerPasswords& passwords) {
    // Only the address is kept, and the callbacks use it during the polls below, so passwords must
    // live until LogIn returns.
    passwords_ = &passwords;
    if (bind_ == nullptr || session_ == nullptr) {
      return Failed("no SSH session could be made");
    }
    int quiet = SSH_LOG_NOLOG;
    (void)ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_LOG_VERBOSITY, &quiet);
    // The bind object never listens: it carries the host key and hands an already accepted
    // connection to the session.
    if (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_HOSTKEY, settings_.host_key.c_str()) !=
        SSH_OK) {
      return Failed("the SSH host key cannot be read");
    }
    if (ssh_bind_accept_fd(bind_, session_, fd_) != SSH_OK) {
      return Failed(std::string("SSH connection not taken: ") + ssh_get_error(bind_));
    }
    // Without this the destructor would close a descriptor that the session closes as well.
    fd_ = -1;  // the session's now
    (void)ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
    long limit = kKeyExchangeSeconds;
    (void)ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &limit);
    // A key or a screen goes out at once, not held back to fill a segment.
    int no_delay = 1;
    (void)ssh_options_set(session_, SSH_OPTIONS_NODELAY, &no_delay);

    // ssh_callbacks_init records the struct's size, by which libssh tells which members it has.
    // libssh keeps a pointer to the struct, so it is a field and not a local.
    ssh_callbacks_init(&server_callbacks_);
    server_callbacks_.userdata = this;
    server_callbacks_.auth_none_function = AuthNone;
    server_callbacks_.auth_password_function = AuthPassword;
    server_callbacks_.channel_open_request_session_function = OpenSession;
    (void)ssh_set_server_callbacks(session_, &server_callbacks_);
    ssh_set_message_callback(session_, Refuse, this);
    // Password is the one method offered by name. A client's opening request with method "none"
    // still reaches AuthNone, which is how new players get in without a password.
    ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD);

    // Taken before the key exchange, so the time that takes counts towards the overall limit.
    started_ms_ = MonotonicMilliseconds();
    if (ssh_handle_key_exchange(session_) != SSH_OK) {
      return Failed(std::string("SSH key exchange failed: ") + ssh_get_error(session_));
    }
    event_ = ssh_event_new();
    if (event_ == nullptr || ssh_event_add_session(event_, session_) != SSH_OK) {
      return Failed("no SSH event loop");
    }
    // The idle clock starts only now, so a slow key exchange does not use up the caller's time to
    // answer.
    last_step_ms_ = MonotonicMilliseconds();
    // Authentication, the channel and the shell request come in separate messages, and all three
    // are needed before the door can start. A reason in how_ ends the wait, whether set here or by
    // a callback.
    while (how_.empty() && !(authenticated_ && channel_ != nullptr && shell_)) {
      const std::int64_t now = MonotonicMilliseconds();
      const std::int64_t overall_left = started_ms_ + settings_.overall_ms - now;
      const std::int64_t idle_left = last_step_ms_ + settings_.idle_ms - now;
      if (overall_left <= 0) {
        how_ = "no login within " + std::to_string(settings_.overall_ms / 1000) + " s";
      } else if (idle_left <= 0) {
        // Waits no longer than the nearer limit. With 50000 ms left overall and 20000 ms of idle
        // time, the poll ends after 20000 ms at the latest and the next round finds idle_left used
        // up.
        how_ = "idle at the SSH login";
      } else if (ssh_event_dopoll(event_, static_cast<int>(std::min(overall_left, idle_left))) ==
                     SSH_ERROR ||
                 Closed()) {
        // A callback that disconnected has already said why, for instance three wrong passwords;
        // that reason must not be covered by the general one.
        if (how_.empty()) how_ = "hung up at the SSH login";
      }
    }
    if (!how_.empty()) return Failed(how_);
    SshLogin login;
    // Empty unless a stored password was matched, so a name here stands for a player who has
    // proved it.
    login.name = account_;
    login.terminal = terminal_;
    login.columns = columns_;
    login.rows = rows_;
    return login;
  }

  ChannelRead Read(std::string& data, int timeout_ms) {
    // A poll may return early for a packet that brings no keys, so the loop measures against a
    // fixed deadline instead of starting timeout_ms afresh.
    const std::int64_t deadline = MonotonicMilliseconds() + timeout_ms;
    while (keys_.empty() && !gone_) {
      const std::int64_t left = deadline - MonotonicMilliseconds();
      if (left <= 0) break;
      if (ssh_event_dopoll(event_, static_cast<int>(left)) == SSH_ERROR || Closed()) gone_ = true;
    }
    // received_ is a running total and is not lowered by reading, so once the limit is passed each
    // further Read gives kTooMuch.
    if (received_ > kMaxBytesBeforeDoor) return ChannelRead::kTooMuch;
    // Keys go out ahead of the news of a hang-up: those that came with the close are returned
    // first, and the next call says kClosed.
    if (!keys_.empty()) {
      data += keys_;
      keys_.clear();
      return ChannelRead::kData;
    }
    return gone_ ? ChannelRead::kClosed : ChannelRead::kTimedOut;
  }

  std::int64_t StartedMs() const { return started_ms_; }

  bool Write(std::string_view bytes) {
    if (gone_ || channel_ == nullptr) return false;
    while (!bytes.empty()) {
      const int sent =
          ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      // libssh may take only part of the bytes, hence the loop. Zero counts as a failure too, or
      // the loop could spin without getting on.
      if (sent <= 0) {
        gone_ = true;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  std::string TerminalType() const { return terminal_; }

  int RelayToDoor(int door_fd, pid_t door, int signal_fd) {
    // From here Data no longer holds keys to the limit before the door, since they are passed on
    // every round instead of piling up.
    relaying_ = true;
    // Keys typed ahead of the door's start are its first input. keys_ is cleared after the move
    // because a moved-from string has no promised contents.
    std::string to_door = std::move(keys_);
    keys_.clear();
    bool door_open = true;
    DoorProcess child(door);
    DoorRelayPolicy policy(child);
    std::array<std::uint8_t, 4096> buffer{};
    const int session_fd = ssh_get_fd(session_);

    for (;;) {
      // Every write here is whole before the round ends: nothing is left over.
      const RelayTurn turn = policy.Turn(RelaySides{.caller_open = !gone_, .door_open = door_open},
                                         MonotonicMilliseconds());
      if (turn.stop) break;
      // Only the sending half is shut, so the door sees the end of its input while its remaining
      // output can still be read.
      if (turn.door_eof) ShutDownSending(door_fd);
      // poll passes over a negative descriptor, so a closed side keeps its place and the indexes
      // 0, 1 and 2 below stay true.
      std::vector<PollEntry> entries{
          {.fd = signal_fd, .want_read = true},
          {.fd = gone_ ? -1 : session_fd, .want_read = !gone_},
          {.fd = door_open ? door_fd : -1, .want_read = door_open},
      };
      if (!PollAll(entries, turn.wait_ms)) break;

      if (entries[0].readable) policy.TakeSignals(signal_fd);
      // A hang-up is handed to libssh as well, so that it can take the last bytes and notice the
      // close itself.
      if (entries[1].readable || entries[1].hung_up) {
        // The wait has already happened in PollAll; a timeout of 0 handles what is there without
        // holding up the door's output.
        if (ssh_event_dopoll(event_, 0) == SSH_ERROR || Closed()) gone_ = true;
        to_door += keys_;
        keys_.clear();
      }
      // The keys go on at once (the last ones too, that came with the caller's
      // close): the door's socket takes a few bytes without a wait.
      if (door_open && !to_door.empty()) {
        if (!WriteWithin(door_fd, to_door, kDoorWriteLimitMs)) door_open = false;
      }
      // Cleared even when nothing was written: once the door is closed, its keys have nowhere to
      // go.
      to_door.clear();
      if (entries[2].readable || entries[2].hung_up) {
        // One buffer a round, at most 4096 bytes, so signals and keys get their turn during long
        // output.
        const IoResult got = ReadWithin(door_fd, buffer, 0);
        if (got.status == IoStatus::kClosed) {
          // Output is still read after the caller has gone, then dropped; left unread it could
          // fill the socket and block the door in a write.
          door_open = false;
        } else if (got.count > 0 && !gone_) {
          (void)Write(std::string_view(reinterpret_cast<const char*>(buffer.data()), got.count));
        }
      }
    }
    // Has to come before the goodbye, because its result is the exit status sent to the client.
    const int exit_code = policy.Finish();
    if (!gone_ && channel_ != nullptr) {
      (void)ssh_channel_request_send_exit_status(channel_, exit_code);
      (void)ssh_channel_send_eof(channel_);
      (void)ssh_channel_close(channel_);
      AwaitGoodbye(session_fd);
    }
    return exit_code;
  }

 private:
  static Impl* Self(void* userdata) { return static_cast<Impl*>(userdata); }

  // Gives the client a moment to read the channel's end and its exit status
  // and to close the connection itself: closing it here with the client's
  // last bytes unread would reset it, and the reset can take the exit status
  // with it.
  void AwaitGoodbye(int session_fd) {
    // Fixed before the flush, so the time spent flushing comes out of the same 2000 ms and the
    // wait after it is that much shorter.
    const std::int64_t until = MonotonicMilliseconds() + kGoodbyeMs;
    (void)ssh_blocking_flush(session_, static_cast<int>(kGoodbyeMs));
    while ((ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0) {
      const std::int64_t left = until - MonotonicMilliseconds();
      if (left <= 0) return;
      std::vector<PollEntry> entries{{.fd = session_fd, .want_read = true}};
      if (!PollAll(entries, static_cast<int>(left))) return;
      if ((entries[0].readable || entries[0].hung_up) && ssh_event_dopoll(event_, 0) == SSH_ERROR) {
        return;
      }
    }
  }

  // A channel can close while its connection stays up, so both are asked. Before the channel is
  // opened only the session counts.
  bool Closed() const {
    return (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 ||
           (channel_ != nullptr && (ssh_channel_is_closed(channel_) != 0));
  }
  // Called for authentication, channel, terminal and shell requests. Exec, subsystem, environment
  // and window requests do not call it, so repeating those does not put off the idle limit.
  void Step() { last_step_ms_ = MonotonicMilliseconds(); }
  void Note(const std::string& what) {
    // insert tells whether the text is new, so a client repeating a request gives one log line.
    // The test of note allows for settings without a log function.
    if (noted_.insert(what).second && settings_.note) settings_.note(what);
  }

  // A player with an account gives its password; any other user name, "new"
  // among them, comes in without one and answers the name dialogue.
  static int AuthNone(ssh_session, const char* user, void* userdata) {
    Impl& self = *Self(userdata);
    self.Step();
    const std::string name = SshAccountName(user == nullptr ? "" : user);
    if (!name.empty()) {
      // A password file that cannot be read may hold the name: it is not let in without one.
      const PasswordLookup lookup = self.passwords_->find(name);
      if (lookup.hash || !lookup.outcome.Ok()) return SSH_AUTH_DENIED;
    }
    // account_ stays empty: the caller is let in, but no name has been proved.
    self.authenticated_ = true;
    return SSH_AUTH_SUCCESS;
  }

  static int AuthPassword(ssh_session session, const char* user, const char* password,
                          void* userdata) {
    Impl& self = *Self(userdata);
    const std::string name = SshAccountName(user == nullptr ? "" : user);
    const PasswordLookup lookup = name.empty() ? PasswordLookup{} : self.passwords_->find(name);
    if (!lookup.outcome.Ok()) {
      // Set before the disconnect, so that LogIn reports the password file's trouble and not a
      // hang-up. The try is not counted as a wrong password.
      self.how_ = lookup.outcome.Why;
      ssh_disconnect(session);
      return SSH_AUTH_DENIED;
    }
    const std::optional<std::string>& stored = lookup.hash;
    // With no hash for the name there is nothing to compare, so the password given is not used.
    // account_ stays empty, just as after AuthNone.
    if (!stored) {
      self.Step();
      self.authenticated_ = true;
      return SSH_AUTH_SUCCESS;
    }
    if (self.passwords_->matches(*stored, password == nullptr ? "" : password)) {
      self.Step();
      self.account_ = name;
      self.authenticated_ = true;
      return SSH_AUTH_SUCCESS;
    }
    // Slows down guessing. The sleep holds up just this process, and Step comes after it so that
    // the pause is not counted as the caller's idle time, though it does count towards the overall
    // limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(self.settings_.wrong_password_ms));
    self.Step();
    // Incremented before the comparison: tries one and two are only denied, and the third ends the
    // login.
    if (++self.wrong_ >= kWrongPasswordsAllowed) {
      self.how_ = "wrong password three times, " + name;
      ssh_disconnect(session);
    }
    return SSH_AUTH_DENIED;
  }

  static ssh_channel OpenSession(ssh_session session, void* userdata) {
    Impl& self = *Self(userdata);
    self.Step();
    // One channel serves the whole visit, so a further one is refused by returning null and the
    // first goes on undisturbed.
    if (self.channel_ != nullptr) {
      self.Note("a second session refused");
      return nullptr;
    }
    self.channel_ = ssh_channel_new(session);
    if (self.channel_ == nullptr) return nullptr;
    // The callbacks are attached before the channel is returned, so they are in place for the
    // client's first request on it.
    ssh_callbacks_init(&self.channel_callbacks_);
    self.channel_callbacks_.userdata = &self;
    self.channel_callbacks_.channel_data_function = Data;
    self.channel_callbacks_.channel_eof_function = Eof;
    self.channel_callbacks_.channel_close_function = Close;
    self.channel_callbacks_.channel_pty_request_function = Pty;
    self.channel_callbacks_.channel_shell_request_function = Shell;
    self.channel_callbacks_.channel_pty_window_change_function = WindowChange;
    self.channel_callbacks_.channel_exec_request_function = Exec;
    self.channel_callbacks_.channel_subsystem_request_function = Subsystem;
    self.channel_callbacks_.channel_env_request_function = Env;
    (void)ssh_set_channel_callbacks(self.channel_, &self.channel_callbacks_);
    return self.channel_;
  }

  static int Data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr,
                  void* userdata) {
    Impl& self = *Self(userdata);
    // Input before the shell request is dropped, as is anything on the stderr stream; neither is
    // counted.
    if (is_stderr == 0 && self.shell_) {
      // Counted even when the bytes are not kept: that is how Read learns of the overflow while
      // keys_ stays bounded. The piece that crosses the limit is dropped whole.
      self.received_ += len;
      if (self.relaying_ || self.received_ <= kMaxBytesBeforeDoor) {
        self.keys_.append(static_cast<const char*>(data), len);
      }
    }
    // Reports all bytes as taken, dropped ones too; libssh would otherwise hold the rest in its
    // buffer.
    return static_cast<int>(len);
  }
  // The end of the client's input is treated like a close: Write refuses from then on and the
  // relay sees the caller's side as shut.
  static void Eof(ssh_session, ssh_channel, void* userdata) { Self(userdata)->gone_ = true; }
  static void Close(ssh_session, ssh_channel, void* userdata) { Self(userdata)->gone_ = true; }

  static int Pty(ssh_session, ssh_channel, const char* term, int width, int height, int, int,
                 void* userdata) {
    Impl& self = *Self(userdata);
    self.Step();
    // LogIn may already have handed out the terminal and its size by the time a shell is running,
    // so a later change is refused.
    if (self.shell_) return -1;
    self.terminal_ = term == nullptr ? "" : term;
    // The sizes are the client's word and are forced into range: -1 becomes 0 and 20000 becomes
    // 9999.
    self.columns_ = std::clamp(width, 0, 9999);
    self.rows_ = std::clamp(height, 0, 9999);
    return 0;
  }
  static int Shell(ssh_session, ssh_channel, void* userdata) {
    Impl& self = *Self(userdata);
    self.Step();
    // Granted once, and only after authentication. No terminal request is needed before it;
    // terminal_ is then empty and the sizes are 0.
    if (self.shell_ || !self.authenticated_) return -1;
    self.shell_ = true;
    return 0;
  }
  // The game is drawn for the window it started with.
  static int WindowChange(ssh_session, ssh_channel, int, int, int, int, void*) { return 0; }
  static int Exec(ssh_session, ssh_channel, const char*, void* userdata) {
    Self(userdata)->Note("exec request refused");
    return -1;
  }
  static int Subsystem(ssh_session, ssh_channel, const char* subsystem, void* userdata) {
    // The name is part of the noted text, so different subsystems each get a line of their own.
    Self(userdata)->Note("subsystem " + std::string(subsystem == nullptr ? "?" : subsystem) +
                         " refused");
    return -1;
  }
  // The door's surroundings are the server's, whatever the client sends.
  static int Env(ssh_session, ssh_channel, const char*, const char*, void*) { return -1; }

  // Everything the callbacks above do not take: refused with libssh's default
  // answer (a failure), and noted once for the log.
  static int Refuse(ssh_session, ssh_message message, void* userdata) {
    Impl& self = *Self(userdata);
    const int type = ssh_message_type(message);
    const int subtype = ssh_message_subtype(message);
    if (type == SSH_REQUEST_CHANNEL_OPEN) {
      if (subtype == SSH_CHANNEL_X11) {
        self.Note("X11 forwarding refused");
      } else if (subtype == SSH_CHANNEL_AUTH_AGENT) {
        self.Note("agent forwarding refused");
      } else if (subtype != SSH_CHANNEL_SESSION) {
        self.Note("port forwarding refused");
      }
    } else if (type == SSH_REQUEST_GLOBAL) {
      if (subtype == SSH_GLOBAL_REQUEST_TCPIP_FORWARD) self.Note("port forwarding refused");
    } else if (type == SSH_REQUEST_CHANNEL) {
      if (subtype == SSH_CHANNEL_REQUEST_X11) {
        self.Note("X11 forwarding refused");
      } else if (subtype == SSH_CHANNEL_REQUEST_UNKNOWN) {
        self.Note("agent forwarding refused");
      }
    }
    return 1;
  }

  SshSettings settings_;
  int fd_ = -1;  // the connection until the session has it
  ssh_bind bind_ = nullptr;
  ssh_session session_ = nullptr;
  ssh_event event_ = nullptr;
  ssh_channel channel_ = nullptr;
  ssh_server_callbacks_struct server_callbacks_{};
  ssh_channel_callbacks_struct channel_callbacks_{};
  // Not owned; set by LogIn and used by the authentication callbacks.
  const PlayerPasswords* passwords_ = nullptr;
  std::set<std::string> noted_;
  std::string how_;  // set when the login ends without a session
  std::string account_;
  std::string terminal_;
  std::string keys_;
  // Bytes taken since the shell was granted, whether or not they were kept in keys_.
  std::size_t received_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  int wrong_ = 0;
  std::int64_t started_ms_ = 0;
  std::int64_t last_step_ms_ = 0;
  bool authenticated_ = false;
  bool shell_ = false;
  // Set once the caller has left or a write has failed, and not reset: the connection is not used
  // again for output.
  bool gone_ = false;
  bool relaying_ = false;
};

SshCaller::SshCaller(int fd, SshSettings settings)
    : impl_(std::make_unique<Impl>(fd, std::move(settings))) {}
// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
SshCaller::~SshCaller() = default;
SshLogin SshCaller::LogIn(const PlayerPasswords& passwords) { return impl_->LogIn(passwords); }
ChannelRead SshCaller::Read(std::string& data, int timeout_ms) {
  return impl_->Read(data, timeout_ms);
}
bool SshCaller::Write(std::string_view bytes) { return impl_->Write(bytes); }
std::string SshCaller::TerminalType() const { return impl_->TerminalType(); }
std::int64_t SshCaller::StartedMs() const { return impl_->StartedMs(); }
int SshCaller::RelayToDoor(int door_fd, pid_t door, int signal_fd) {
  return impl_->RelayToDoor(door_fd, door, signal_fd);
}

}  // namespace kerblo
