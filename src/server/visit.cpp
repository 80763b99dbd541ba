// A visit: the caller's name by the connection's kind, then the door, started
// in the game directory with the node's DOOR32.SYS and port 1.
#include "server/visit.h"

#include <algorithm>
#include <array>

#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/exit_codes.h"
#include "platform/game_text_file.h"
#include "platform/outcome.h"
#include "platform/server_signals.h"
#include "platform/small_files.h"
#include "platform/system_clock.h"
#include "platform/telnet_library.h"
#include "records/presence_file.h"
#include "records/record_codec.h"
#include "server/name_dialogue.h"
#include "server/password_file.h"
#include "server/rlogin.h"
#include "server/ssh_caller.h"
#include "server/telnet_channel.h"
#include "server/terminal_choice.h"
#include "server/visit_door_file.h"
#include "server/web_caller.h"
#include "server/web_request.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

// Takes one connection from its first byte to its door, by a path for each kind of listener. Each
// path finds the caller's name, has Launch write the node's door file and describe the door's
// start, then reports the name on the status descriptor. Telnet hands the connection itself to the
// door and becomes it; rlogin and web start the door as a child on a socket pair and relay until
// it ends. A failure on the way goes through EndEarly, which reports the reason and gives the exit
// code.
constexpr int kHandshakeLimitMs = 10000;
constexpr std::size_t kMaxRecordFile = kRecordSize * kMaxRecords;
constexpr std::size_t kMaxPasswordFile = std::size_t{16} * 1024 * 1024;

// The text is cut to 200 bytes and the write may wait a second at most; its failure is ignored, so
// a server that does not read cannot hold up the visit.
void Report(int status_fd, char kind, const std::string& text) {
  std::string line = std::string(1, kind) + text.substr(0, 200) + "\n";
  (void)WriteWithin(status_fd, line, 1000);
}

// Tells the server why the visit ends before its door; the visit's exit code.
int EndEarly(const VisitPlan& plan, const std::string& how) {
  Report(plan.status_fd, kStatusEnded, how);
  return kVisitEndedEarly;
}

// A step that ends the visit before its door, saying why.
Outcome EndsVisit(std::string how) { return Outcome(kVisitEndedEarly, std::move(how)); }

std::string GameFile(const VisitPlan& plan, std::string_view name) {
  return plan.options->dir + "/" + std::string(name);
}

bool HasRecord(const std::string& path, const std::string& name) {
  // Read as the door reads it: a FIFO or a device under the name holds nobody up.
  std::string text;
  if (!ReadGameTextFile(path, kMaxRecordFile, text).Ok()) return false;
  const std::string* bytes = &text;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  for (std::size_t at = 0; at + kRecordSize <= bytes->size(); at += kRecordSize) {
    if (RecordNameIs(ConstRecordBytes(data + at, kRecordSize), StoredName(name))) return true;
  }
  return false;
}

// The node's DOOR32.SYS for the caller name and the door's launch, its line
// on line_fd (-1 while the line is still to be made).
Outcome PrepareLaunch(const VisitPlan& plan, const std::string& name, bool telnet,
                      const std::string& terminal_type, int line_fd, DoorLaunch& launch) {
  const std::string door_file = plan.node_dir + "/DOOR32.SYS";
  VisitDoorFile file;
  file.telnet = telnet;
  file.descriptor = kDoorLineDescriptor;
  file.name = name;
  file.minutes = plan.options->minutes;
  file.node = plan.node;
  if (!WriteSmallFile(door_file, FormatVisitDoorFile(file))) {
    return EndsVisit("the node's DOOR32.SYS could not be written");
  }
  launch = DoorLaunch{};
  launch.program = plan.kerblo;
  launch.arguments = {door_file, "1"};
  launch.directory = plan.options->dir;
  launch.line_fd = line_fd;
  if (WantsUtf8(terminal_type, plan.options->terminal)) {
    launch.set_env.emplace_back("KERBLO_CALLER_TERM", "utf8");
  } else {
    launch.unset_env.push_back("KERBLO_CALLER_TERM");
  }
  // Only an rlogin caller's line speaks rlogin; none inherits it from the server.
  launch.unset_env.push_back("KERBLO_CALLER_PROTOCOL");
  return {};
}

// The door of launch started on one end of a new socket pair, for a visit
// that relays to it: door_fd is the visit's end, door the door's pid.
Outcome SpawnRelayedDoor(DoorLaunch& launch, int& door_fd, pid_t& door) {
  const auto pair = MakeSocketPair();
  if (!pair) return EndsVisit("no socket pair for the door");
  launch.line_fd = pair->second;
  door = SpawnDoor(launch);
  CloseDescriptor(pair->second);
  if (door < 0) {
    CloseDescriptor(pair->first);
    return EndsVisit("the door could not be started");
  }
  door_fd = pair->first;
  return {};
}

// Reads the rlogin handshake on fd exactly: the bytes after it (the caller's
// first keys, a window-size message) stay on the connection for the door.
Outcome ReadHandshakeExactly(int fd, RloginHandshake& handshake) {
  const std::int64_t deadline = MonotonicMilliseconds() + kHandshakeLimitMs;
  std::array<std::uint8_t, RloginHandshake::kMaxBytes + 1> buffer{};
  while (handshake.Current() == RloginHandshake::State::kReading) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return Outcome(kVisitEndedEarly, "rlogin handshake not finished in 10 s");
    const IoResult got = PeekWithin(fd, buffer, static_cast<int>(left));
    if (got.status == IoStatus::kClosed) {
      return Outcome(kVisitEndedEarly, "rlogin handshake cut off");
    }
    const std::size_t before = handshake.Taken();
    handshake.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), got.count));
    if (handshake.Current() == RloginHandshake::State::kRefused) {
      return Outcome(kVisitEndedEarly, "not an rlogin handshake");
    }
    if (!TakeBytes(fd, handshake.Taken() - before)) {
      return Outcome(kVisitEndedEarly, "rlogin handshake cut off");
    }
  }
  return {};
}

int RloginVisit(const VisitPlan& plan) {
  RloginHandshake handshake;
  if (const Outcome read = ReadHandshakeExactly(plan.fd, handshake); !read.Ok()) {
    return EndEarly(plan, read.Why);
  }
  const bool server_first = plan.options->rlogin_name == RloginNameField::kServer;
  const std::string& first = server_first ? handshake.ServerUser() : handshake.ClientUser();
  const std::string& second = server_first ? handshake.ClientUser() : handshake.ServerUser();
  const RloginName named =
      RloginRecordName(first.empty() ? second : first, plan.options->rlogin_tag);
  if (!named.outcome.Ok()) return EndEarly(plan, named.outcome.Why);
  const std::string& name = named.name;
  if (!WriteWithin(plan.fd, std::string(1, '\0'), kHandshakeLimitMs)) {
    return EndEarly(plan, "hung up at the rlogin handshake");
  }

  // The door speaks rlogin on the connection itself: it takes the window-size
  // messages out of the caller's bytes and asks the client for its window.
  DoorLaunch launch;
  if (const Outcome prepared =
          PrepareLaunch(plan, name, false, handshake.TerminalType(), plan.fd, launch);
      !prepared.Ok()) {
    return EndEarly(plan, prepared.Why);
  }
  std::erase(launch.unset_env, "KERBLO_CALLER_PROTOCOL");
  launch.set_env.emplace_back("KERBLO_CALLER_PROTOCOL", "rlogin");
  Report(plan.status_fd, kStatusCaller, name);
  ExecDoor(launch);
  return EndEarly(plan, "the door could not be started");
}

// The limits of the questions: the settings' (shortened only by tests) on the steady clock.
DialogueTimes QuestionTimes(const VisitPlan& plan) {
  DialogueTimes times;
  times.idle_ms = plan.options->question_idle_ms;
  times.overall_ms = plan.options->questions_ms;
  times.now_ms = [] { return MonotonicMilliseconds(); };
  return times;
}

// The passwords of the game directory's players, for the name dialogue on channel.
PlayerPasswords GamePasswords(const VisitPlan& plan, CallerChannel& channel) {
  const std::string password_file = GameFile(plan, kPasswordFileName);
  PlayerPasswords passwords;
  passwords.find = [password_file](const std::string& name) {
    return LookUpPassword(password_file, kMaxPasswordFile, name);
  };
  passwords.claim = [password_file](const std::string& name, const std::string& hash) {
    return ClaimPassword(password_file, name, hash);
  };
  passwords.has_record = [&plan](const std::string& name) {
    return HasRecord(GameFile(plan, "KERBLO.DAT"), name);
  };
  passwords.hash = [](std::string_view password) { return HashPassword(password); };
  passwords.matches = [](const std::string& hash, std::string_view password) {
    return PasswordMatches(hash, password);
  };
  passwords.pause = [&channel](int ms) {
    std::string ignored;
    // Keys typed during the wait are thrown away with it.
    const std::int64_t until = MonotonicMilliseconds() + ms;
    for (std::int64_t left = ms; left > 0; left = until - MonotonicMilliseconds()) {
      const ChannelRead read = channel.Read(ignored, static_cast<int>(left));
      if (read == ChannelRead::kClosed || read == ChannelRead::kTooMuch) return;
      ignored.clear();
    }
  };
  return passwords;
}

// A caller admitted under a name that is in a visit on another node now is
// told so and let go: one visit per player at a time. The visit then ends,
// the log's line naming the node.
Outcome CheckNotAtTable(const VisitPlan& plan, CallerChannel& channel, const std::string& name) {
  ShareState share;
  const RecordFiles files{plan.options->dir, share};
  const std::vector<Presence> visits = CallersNamed(files, name);
  if (visits.empty()) return {};
  (void)channel.Write(ansi::Color(ColorNumber(PcColor::kLightGrey)) + name +
                      " is already at the table.  Goodbye!\n\r");
  return EndsVisit(name + " is already at the table on node " +
                   std::to_string(visits.front().node));
}

int TelnetVisit(const VisitPlan& plan) {
  std::string no_telnet;
  const TelnetCalls* telnet = LoadTelnetLibrary(no_telnet);
  if (telnet == nullptr) return EndEarly(plan, no_telnet);
  TelnetChannel channel(plan.fd, *telnet);
  const PlayerPasswords passwords = GamePasswords(plan, channel);
  const DialogueResult result = RunNameDialogue(channel, passwords, QuestionTimes(plan));
  if (!result.Admitted()) return EndEarly(plan, result.outcome.Why);
  if (const Outcome alone = CheckNotAtTable(plan, channel, result.name); !alone.Ok()) {
    return EndEarly(plan, alone.Why);
  }

  DoorLaunch launch;
  if (const Outcome prepared =
          PrepareLaunch(plan, result.name, true, channel.TerminalType(), plan.fd, launch);
      !prepared.Ok()) {
    return EndEarly(plan, prepared.Why);
  }
  Report(plan.status_fd, kStatusCaller, result.name);
  ExecDoor(launch);
  return EndEarly(plan, "the door could not be started");
}

// A web caller: the page, or the game's WebSocket, the name dialogue through
// it, then the door on a socket pair that the visit relays to the WebSocket.
int WebVisit(const VisitPlan& plan) {
  // The first request's head, read here so that one too large is answered
  // and a trusted proxy's caller is known; libwebsockets then reads it again.
  // Over TLS the head is libwebsockets' own to read, after the handshake.
  std::string head;
  const std::int64_t deadline = MonotonicMilliseconds() + kHandshakeLimitMs;
  std::array<std::uint8_t, 4096> buffer{};
  while (plan.web_tls == nullptr && !RequestHeadEnd(head)) {
    if (head.size() > kMaxRequestHead) {
      (void)WriteWithin(plan.fd, HeadersTooLargeAnswer(), kHandshakeLimitMs);
      return EndEarly(plan, "request headers over 16 KiB: answered 431");
    }
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return EndEarly(plan, "no request within 10 s");
    const IoResult got = ReadWithin(plan.fd, buffer, static_cast<int>(left));
    if (got.status == IoStatus::kClosed) return EndEarly(plan, "web connection closed");
    head.append(reinterpret_cast<const char*>(buffer.data()), got.count);
  }
  if (plan.web_tls == nullptr && *RequestHeadEnd(head) > kMaxRequestHead) {
    (void)WriteWithin(plan.fd, HeadersTooLargeAnswer(), kHandshakeLimitMs);
    return EndEarly(plan, "request headers over 16 KiB: answered 431");
  }
  const auto& proxies = plan.options->web_trusted_proxies;
  if (plan.web_tls == nullptr &&
      std::any_of(proxies.begin(), proxies.end(),
                  [&](const AddressRange& range) { return range.Contains(plan.peer); })) {
    const std::optional<PeerAddress> caller = ForwardedFor(head.substr(0, *RequestHeadEnd(head)));
    Report(plan.status_fd, kStatusAddress, (caller ? *caller : plan.peer).Text());
    std::array<std::uint8_t, 1> verdict{};
    const IoResult got = ReadWithin(plan.status_fd, verdict, kHandshakeLimitMs);
    if (got.status != IoStatus::kOk || got.count != 1 || verdict[0] != kAddressAdmitted) {
      return EndEarly(plan, "the forwarded caller is over its limits");
    }
  }
  WebCaller caller(
      plan.fd,
      WebSettings{plan.options->web_root + "/index.html", plan.options->web_origins, plan.web_tls},
      head);
  if (const Outcome game = caller.AwaitGame(kHandshakeLimitMs); !game.Ok()) {
    return EndEarly(plan, caller.Fault().empty() ? game.Why : caller.Fault());
  }
  WebSocketChannel& channel = caller.Channel();
  const DialogueResult result =
      RunNameDialogue(channel, GamePasswords(plan, channel), QuestionTimes(plan));
  if (!result.Admitted()) {
    return EndEarly(plan, caller.Fault().empty() ? result.outcome.Why : caller.Fault());
  }
  if (const Outcome alone = CheckNotAtTable(plan, channel, result.name); !alone.Ok()) {
    return EndEarly(plan, alone.Why);
  }

  DoorLaunch launch;
  if (const Outcome prepared =
          PrepareLaunch(plan, result.name, false, channel.TerminalType(), -1, launch);
      !prepared.Ok()) {
    return EndEarly(plan, prepared.Why);
  }
  // The page's terminal takes UTF-8, whatever --terminal says of the others.
  std::erase(launch.unset_env, "KERBLO_CALLER_TERM");
  std::erase_if(launch.set_env,
                [](const auto& entry) { return entry.first == "KERBLO_CALLER_TERM"; });
  launch.set_env.emplace_back("KERBLO_CALLER_TERM", "utf8");
  // The signals are watched before the door starts, so that its end is never missed.
  const int signal_fd = OpenServerSignals();
  int door_fd = -1;
  pid_t door = -1;
  if (const Outcome started = SpawnRelayedDoor(launch, door_fd, door); !started.Ok()) {
    return EndEarly(plan, started.Why);
  }
  Report(plan.status_fd, kStatusCaller, result.name);
  CloseDescriptor(plan.status_fd);
  return channel.RelayToDoor(door_fd, door, signal_fd);
}

// An SSH caller: the login (an account's password, or none for a new player,
// who then answers the name dialogue inside the session), then the door on a
// socket pair that the visit relays to the session's channel.
int SshVisit(const VisitPlan& plan) {
  const int status_fd = plan.status_fd;
  SshSettings settings;
  settings.host_key = plan.options->ssh_host_key;
  settings.idle_ms = plan.options->question_idle_ms;
  settings.overall_ms = plan.options->questions_ms;
  settings.note = [status_fd](const std::string& note) { Report(status_fd, kStatusNote, note); };
  SshCaller caller(plan.fd, settings);
  const PlayerPasswords passwords = GamePasswords(plan, caller);
  const SshLogin login = caller.LogIn(passwords);
  if (!login.outcome.Ok()) return EndEarly(plan, login.outcome.Why);
  std::string name = login.name;
  if (name.empty()) {
    // The login and the questions after it share the questions' whole time.
    DialogueTimes times = QuestionTimes(plan);
    const std::int64_t spent = MonotonicMilliseconds() - caller.StartedMs();
    times.overall_ms = static_cast<int>(std::max<std::int64_t>(1, times.overall_ms - spent));
    const DialogueResult result = RunNameDialogue(caller, passwords, times);
    if (!result.Admitted()) return EndEarly(plan, result.outcome.Why);
    name = result.name;
  }
  if (const Outcome alone = CheckNotAtTable(plan, caller, name); !alone.Ok()) {
    return EndEarly(plan, alone.Why);
  }

  DoorLaunch launch;
  if (const Outcome prepared = PrepareLaunch(plan, name, false, login.terminal, -1, launch);
      !prepared.Ok()) {
    return EndEarly(plan, prepared.Why);
  }
  // The pty's window, which the door's line cannot tell it.
  if (login.columns > 0 && login.rows > 0) {
    launch.set_env.emplace_back("KERBLO_CALLER_WINDOW",
                                std::to_string(login.columns) + "x" + std::to_string(login.rows));
  } else {
    launch.unset_env.push_back("KERBLO_CALLER_WINDOW");
  }
  const int signal_fd = OpenServerSignals();
  int door_fd = -1;
  pid_t door = -1;
  if (const Outcome started = SpawnRelayedDoor(launch, door_fd, door); !started.Ok()) {
    return EndEarly(plan, started.Why);
  }
  Report(status_fd, kStatusCaller, name);
  // The status pipe stays open through the relay: refusals are still logged.
  const int code = caller.RelayToDoor(door_fd, door, signal_fd);
  CloseDescriptor(status_fd);
  return code;
}

}  // namespace

int RunVisit(const VisitPlan& plan) {
  switch (plan.kind) {
    case ListenerKind::kRlogin:
      return RloginVisit(plan);
    case ListenerKind::kWeb:
      return WebVisit(plan);
    case ListenerKind::kSsh:
      return SshVisit(plan);
    case ListenerKind::kTelnet:
      break;
  }
  return TelnetVisit(plan);
}

}  // namespace kerblo
