// The server's one poll: listeners, the signals and the visits' status pipes.
// A connection is checked against the limits and given a node here, then runs
// in a process of its own (visit.cpp), so that a slow or hostile peer holds up
// nobody else and the door's process is the visit's.
#include "server/game_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/server_process.h"
#include "platform/server_sockets.h"
#include "platform/server_temp_directory.h"
#include "server/caller_limits.h"
#include "server/ssh_host_key.h"
#include "server/visit.h"

namespace kerblo {
namespace {

constexpr int kStopWaitMs = 10000;
constexpr int kAcceptsPerWake = 64;
constexpr int kOutOfDescriptorsPauseMs = 100;
constexpr std::size_t kMaxStatusBytes = 512;
// Where a visit process finds its connection and its status pipe.
constexpr int kVisitConnectionFd = 3;
constexpr int kVisitStatusFd = 4;

const char* KindName(ListenerKind kind) {
  switch (kind) {
    case ListenerKind::kTelnet:
      return "telnet";
    case ListenerKind::kRlogin:
      return "rlogin";
    case ListenerKind::kWeb:
      return "web";
    case ListenerKind::kSsh:
      return "SSH";
  }
  return "?";
}

void Log(const std::string& text) {
  const std::string line = LogTimeText() + " " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

struct Listener {
  ListenerAddress address;
  int fd = -1;
};

struct Visit {
  PeerAddress peer;
  ListenerKind kind = ListenerKind::kTelnet;
  int node = 0;
  int status_fd = -1;
  std::string status;  // what the visit has reported
  std::string name;
  std::string early_end;
};

class GameServer {
 public:
  GameServer(ServerOptions options, SettingsReader reload)
      : options_(std::move(options)), reload_(reload), nodes_(options_.nodes) {}

  int Run();

 private:
  bool Start();
  void AcceptFrom(Listener& listener);
  void StartVisit(const Listener& listener, int fd, const PeerAddress& peer, int node);
  void ReadStatus(Visit& visit);
  void ReapVisits();
  void Reload();
  bool ReloadWebTls(const std::string& cert_file, const std::string& key_file);
  void Stop();
  std::string NodeDirectory(int node) const {
    return runtime_dir_ + "/node" + std::to_string(node);
  }
  const std::vector<AddressRange>& RloginAllow() const {
    return options_.rlogin_allow.empty() ? loopback_ : options_.rlogin_allow;
  }

  ServerOptions options_;
  SettingsReader reload_;
  NodePool nodes_;
  AddressLimits limits_;
  std::vector<AddressRange> loopback_ = LoopbackRanges();
  std::vector<Listener> listeners_;
  std::map<pid_t, Visit> visits_;
  int signal_fd_ = -1;
  std::string runtime_dir_;
  ServerTempDirectory own_dir_;        // runtime_dir_ when the service manager gave none
  std::optional<WebTlsPair> web_tls_;  // the web listener's pair, when it speaks TLS
  std::int64_t accept_paused_until_ = 0;
  std::int64_t last_refusal_log_ms_[2] = {-1000, -1000};  // too many, too fast
};

bool GameServer::Start() {
  if (options_.listeners.empty()) {
    Log("kerblo-server: nothing to listen on: give --telnet, --rlogin, --ssh or --web (see "
        "--help)");
    return false;
  }
  if (!IsExecutableFile(options_.kerblo)) {
    Log("kerblo-server: no door program at \"" + options_.kerblo + "\" (see --kerblo)");
    return false;
  }
  if (!EnsureDirectory(options_.dir)) {
    Log("kerblo-server: the game directory \"" + options_.dir + "\" cannot be used");
    return false;
  }
  const std::string runtime = EnvironmentValue("RUNTIME_DIRECTORY");
  runtime_dir_ = runtime.substr(0, runtime.find(':'));
  if (runtime_dir_.empty()) {
    // What servers that were killed left behind goes first, and only theirs.
    for (const std::string& dead : RemoveDeadServersDirectories()) {
      Log("removed " + dead + ", left by a server that has ended");
    }
    if (own_dir_.Make()) runtime_dir_ = own_dir_.Path();
  }
  if (runtime_dir_.empty() || !EnsureDirectory(runtime_dir_)) {
    Log("kerblo-server: no directory for the nodes' door files");
    return false;
  }
  const bool serves_web =
      std::any_of(options_.listeners.begin(), options_.listeners.end(),
                  [](const ListenerAddress& l) { return l.kind == ListenerKind::kWeb; });
  if (serves_web && ReadSmallFile(options_.web_root + "/index.html", 1, false) == std::nullopt) {
    Log("kerblo-server: no web page at \"" + options_.web_root + "/index.html\" (see --web-root)");
    return false;
  }
  if (serves_web && !options_.web_tls_cert.empty()) {
    WebTlsPair pair;
    if (const std::string why = LoadWebTlsPair(options_.web_tls_cert, options_.web_tls_key, pair);
        !why.empty()) {
      Log("kerblo-server: the web listener cannot speak TLS: " + why);
      return false;
    }
    web_tls_ = std::move(pair);
    Log("the web listener speaks TLS with " + options_.web_tls_cert);
  }
  const bool serves_ssh =
      std::any_of(options_.listeners.begin(), options_.listeners.end(),
                  [](const ListenerAddress& l) { return l.kind == ListenerKind::kSsh; });
  if (serves_ssh) {
    if (options_.ssh_host_key.empty()) options_.ssh_host_key = options_.dir + "/" + kSshHostKeyName;
    const SshHostKey key = PrepareSshHostKey(options_.ssh_host_key);
    if (!key.ok) {
      Log("kerblo-server: no SSH host key: " + key.error);
      return false;
    }
    Log(std::string(key.made ? "made the SSH host key " : "SSH host key ") + options_.ssh_host_key +
        ": " + key.fingerprint + " (" + key.public_line + ")");
  }
  RaiseDescriptorLimit();
  signal_fd_ = OpenServerSignals();
  if (signal_fd_ < 0) {
    Log("kerblo-server: the signals cannot be watched");
    return false;
  }
  for (const ListenerAddress& address : options_.listeners) {
    const ListenResult listening = OpenListener(address.host, address.port);
    const std::string where =
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":";
    if (listening.fd < 0) {
      Log("kerblo-server: cannot listen for " + std::string(KindName(address.kind)) + " on " +
          where + std::to_string(address.port) + ": " + listening.error);
      return false;
    }
    Log("listening for " + std::string(KindName(address.kind)) + " callers on " + where +
        std::to_string(listening.port));
    listeners_.push_back(Listener{address, listening.fd});
  }
  Log("serving " + std::to_string(options_.nodes) + " nodes from " + options_.dir + " with " +
      options_.kerblo);
  return true;
}

std::string BusyLineText(int nodes) {
  return "All " + std::to_string(nodes) + " nodes are busy.  Please call back later.";
}

void GameServer::AcceptFrom(Listener& listener) {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    const AcceptResult accepted = AcceptConnection(listener.fd);
    if (accepted.fd < 0) {
      if (accepted.out_of_descriptors) {
        accept_paused_until_ = MonotonicMilliseconds() + kOutOfDescriptorsPauseMs;
        Log("out of descriptors: accepting paused");
      }
      return;
    }
    const std::string peer = accepted.peer.Text();
    if (listener.address.kind == ListenerKind::kRlogin) {
      bool allowed = false;
      for (const AddressRange& range : RloginAllow())
        allowed = allowed || range.Contains(accepted.peer);
      if (!allowed) {
        Log(peer + " rlogin refused: not in --rlogin-allow");
        CloseDescriptor(accepted.fd);
        continue;
      }
    }
    const AddressLimits::Verdict verdict = limits_.Admit(accepted.peer, MonotonicMilliseconds(),
                                                         options_.per_address, options_.per_second);
    if (verdict != AddressLimits::Verdict::kAccept) {
      // A flood is logged once a second at most for each limit, by the first it turns away.
      const std::int64_t now = MonotonicMilliseconds();
      std::int64_t& logged =
          last_refusal_log_ms_[verdict == AddressLimits::Verdict::kTooMany ? 0 : 1];
      if (now - logged >= 1000) {
        logged = now;
        Log(peer + (verdict == AddressLimits::Verdict::kTooMany
                        ? " refused: " + std::to_string(options_.per_address) +
                              " connections from this address already"
                        : " refused: more than " + std::to_string(options_.per_second) +
                              " new connections a second"));
      }
      CloseDescriptor(accepted.fd);
      continue;
    }
    const int node = nodes_.Take();
    if (node == 0) {
      Log(peer + " busy: all " + std::to_string(nodes_.Count()) + " nodes taken");
      WriteWithoutWaiting(accepted.fd, listener.address.kind == ListenerKind::kWeb
                                           ? BusyWebAnswer(nodes_.Count())
                                           : BusyLine(nodes_.Count()));
      CloseDescriptor(accepted.fd);
      limits_.Release(accepted.peer);
      continue;
    }
    StartVisit(listener, accepted.fd, accepted.peer, node);
  }
}

void GameServer::StartVisit(const Listener& listener, int fd, const PeerAddress& peer, int node) {
  const std::string node_dir = NodeDirectory(node);
  const auto status = MakeStatusPipe();
  if (!status || !EnsureDirectory(node_dir)) {
    Log(peer.Text() + " node " + std::to_string(node) + ": no status pipe or node directory");
    if (status) {
      CloseDescriptor(status->first);
      CloseDescriptor(status->second);
    }
    CloseDescriptor(fd);
    nodes_.Give(node);
    limits_.Release(peer);
    return;
  }
  const pid_t pid = ForkProcess();
  if (pid == 0) {
    // The visit keeps its connection, its status pipe and standard error; not
    // the listeners, nor any other caller's pipe.
    const bool moved = MoveDescriptor(status->second, kVisitStatusFd + 10) &&
                       MoveDescriptor(fd, kVisitConnectionFd + 10) &&
                       MoveDescriptor(kVisitConnectionFd + 10, kVisitConnectionFd) &&
                       MoveDescriptor(kVisitStatusFd + 10, kVisitStatusFd);
    CloseDescriptorsFrom(kVisitStatusFd + 1);
    if (!moved) _Exit(kVisitEndedEarly);
    VisitPlan plan;
    plan.kind = listener.address.kind;
    plan.fd = kVisitConnectionFd;
    plan.status_fd = kVisitStatusFd;
    plan.node = node;
    plan.node_dir = node_dir;
    plan.kerblo = options_.kerblo;
    plan.options = &options_;
    if (plan.kind == ListenerKind::kWeb && web_tls_) plan.web_tls = &*web_tls_;
    std::fflush(stderr);
    _Exit(RunVisit(plan));
  }
  CloseDescriptor(fd);
  CloseDescriptor(status->second);
  if (pid < 0) {
    Log(peer.Text() + " node " + std::to_string(node) + ": no process for the visit");
    CloseDescriptor(status->first);
    nodes_.Give(node);
    limits_.Release(peer);
    return;
  }
  Visit visit;
  visit.peer = peer;
  visit.kind = listener.address.kind;
  visit.node = node;
  visit.status_fd = status->first;
  visits_[pid] = visit;
  Log(peer.Text() + " node " + std::to_string(node) + " " + KindName(visit.kind) + " connected");
}

void GameServer::ReadStatus(Visit& visit) {
  bool closed = false;
  const std::string got = ReadAvailable(visit.status_fd, closed);
  if (visit.status.size() < kMaxStatusBytes) visit.status += got;
  for (std::size_t end = visit.status.find('\n'); end != std::string::npos;
       end = visit.status.find('\n')) {
    const std::string line = visit.status.substr(0, end);
    visit.status.erase(0, end + 1);
    if (line.empty()) continue;
    if (line[0] == kStatusCaller) {
      visit.name = line.substr(1);
      Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " " + visit.name +
          " at the door");
    } else if (line[0] == kStatusEnded) {
      visit.early_end = line.substr(1);
    } else if (line[0] == kStatusNote) {
      Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " " + line.substr(1));
    }
  }
  if (closed) {
    CloseDescriptor(visit.status_fd);
    visit.status_fd = -1;
  }
}

void GameServer::ReapVisits() {
  while (const std::optional<ChildEnd> end = ReapChild()) {
    const auto found = visits_.find(end->pid);
    if (found == visits_.end()) continue;
    Visit& visit = found->second;
    if (visit.status_fd >= 0) {
      ReadStatus(visit);
      CloseDescriptor(visit.status_fd);
    }
    std::string how;
    if (!visit.early_end.empty()) {
      how = "left before the door: " + visit.early_end;
    } else if (end->signal != 0) {
      how = "door ended by signal " + std::to_string(end->signal);
    } else {
      how = "door exit code " + std::to_string(end->exit_code);
    }
    Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " " +
        (visit.name.empty() ? std::string("-") : visit.name) + " ended: " + how);
    RemovePath(NodeDirectory(visit.node) + "/DOOR32.SYS");
    nodes_.Give(visit.node);
    limits_.Release(visit.peer);
    visits_.erase(found);
  }
}

// A renewed certificate is served from the next connection on; a pair that
// does not serve leaves the one in use. True when the pair from these files is
// the one served now.
bool GameServer::ReloadWebTls(const std::string& cert_file, const std::string& key_file) {
  WebTlsPair pair;
  const std::string why = cert_file.empty() ? std::string("the settings name no certificate now")
                                            : LoadWebTlsPair(cert_file, key_file, pair);
  if (!why.empty()) {
    Log("SIGHUP: the web listener's certificate kept: " + why);
    return false;
  }
  web_tls_ = std::move(pair);
  Log("SIGHUP: the web listener's certificate read again from " + cert_file);
  return true;
}

void GameServer::Reload() {
  if (reload_ == nullptr || options_.config.empty()) {
    if (web_tls_) {
      (void)ReloadWebTls(options_.web_tls_cert, options_.web_tls_key);
    } else {
      Log("SIGHUP: no settings file to read again");
    }
    return;
  }
  ServerOptions fresh;
  const OptionsResult read = reload_(fresh);
  if (!read.ok) {
    Log("SIGHUP: settings kept: " + read.error);
    if (web_tls_) (void)ReloadWebTls(options_.web_tls_cert, options_.web_tls_key);
    return;
  }
  if (fresh.listeners != options_.listeners) {
    Log("SIGHUP: the listeners change only when the server starts again");
  }
  fresh.listeners = options_.listeners;
  fresh.kerblo = fresh.kerblo.empty() ? options_.kerblo : AbsolutePath(fresh.kerblo);
  fresh.dir = AbsolutePath(fresh.dir);
  fresh.web_root = fresh.web_root.empty() ? options_.web_root : AbsolutePath(fresh.web_root);
  // The host key stays the one the SSH listeners started with.
  fresh.ssh_host_key = options_.ssh_host_key;
  if (web_tls_ && !ReloadWebTls(fresh.web_tls_cert, fresh.web_tls_key)) {
    fresh.web_tls_cert = options_.web_tls_cert;
    fresh.web_tls_key = options_.web_tls_key;
  }
  options_ = fresh;
  nodes_.Resize(options_.nodes);
  Log("SIGHUP: settings read again from " + options_.config);
}

void GameServer::Stop() {
  for (Listener& listener : listeners_) CloseDescriptor(listener.fd);
  listeners_.clear();
  Log("stopping: ending " + std::to_string(visits_.size()) + " visits");
  for (const auto& [pid, visit] : visits_) SendSignal(pid, kTerminateSignal);
  const std::int64_t deadline = MonotonicMilliseconds() + kStopWaitMs;
  while (!visits_.empty() && MonotonicMilliseconds() < deadline) {
    std::vector<PollEntry> entries{{.fd = signal_fd_, .want_read = true}};
    (void)PollAll(entries, 100);
    (void)TakeServerSignals(signal_fd_);
    ReapVisits();
  }
  for (const auto& [pid, visit] : visits_) {
    Log(visit.peer.Text() + " node " + std::to_string(visit.node) +
        " still running after 10 s: killed");
    // The visit and the door it relays to, together.
    SignalGroup(pid, kKillSignal);
  }
  while (!visits_.empty()) {
    const std::size_t before = visits_.size();
    ReapVisits();
    if (visits_.size() == before) {
      std::vector<PollEntry> entries{{.fd = signal_fd_, .want_read = true}};
      (void)PollAll(entries, 100);
      (void)TakeServerSignals(signal_fd_);
    }
  }
  own_dir_.Remove();
  Log("stopped");
}

int GameServer::Run() {
  if (!Start()) {
    own_dir_.Remove();
    return kExitServerFailed;
  }
  for (;;) {
    std::vector<PollEntry> entries;
    entries.push_back({.fd = signal_fd_, .want_read = true});
    const bool accepting = MonotonicMilliseconds() >= accept_paused_until_;
    if (accepting) {
      for (const Listener& listener : listeners_)
        entries.push_back({.fd = listener.fd, .want_read = true});
    }
    std::vector<pid_t> watched;
    for (const auto& [pid, visit] : visits_) {
      if (visit.status_fd < 0) continue;
      entries.push_back({.fd = visit.status_fd, .want_read = true});
      watched.push_back(pid);
    }
    if (!PollAll(entries, accepting ? -1 : kOutOfDescriptorsPauseMs)) {
      Log("kerblo-server: poll failed");
      Stop();
      return kExitServerFailed;
    }
    const ServerSignals signals =
        entries[0].readable ? TakeServerSignals(signal_fd_) : ServerSignals{};
    std::size_t at = 1;
    if (accepting) {
      for (Listener& listener : listeners_) {
        if (entries[at].readable) AcceptFrom(listener);
        ++at;
      }
    }
    for (const pid_t pid : watched) {
      const PollEntry& entry = entries[at++];
      const auto found = visits_.find(pid);
      if (found != visits_.end() && (entry.readable || entry.hung_up) &&
          found->second.status_fd >= 0) {
        ReadStatus(found->second);
      }
    }
    if (signals.child) ReapVisits();
    if (signals.reload) Reload();
    if (signals.stop) {
      Stop();
      return kExitOk;
    }
  }
}

}  // namespace

std::string BusyLine(int nodes) { return BusyLineText(nodes) + "\r\n"; }

std::string BusyWebAnswer(int nodes) {
  const std::string text = BusyLineText(nodes) + "\n";
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Retry-After: 60\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

int RunGameServer(ServerOptions options, SettingsReader reload) {
  GameServer server(std::move(options), reload);
  return server.Run();
}

}  // namespace kerblo
