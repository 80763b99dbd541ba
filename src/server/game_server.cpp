// The server's one poll: listeners, the signals and the visits' status pipes.
// A connection is checked against the limits and given a node here, then runs
// in a process of its own (visit.cpp), so that a slow or hostile peer holds up
// nobody else and the door's process is the visit's.
#include "server/game_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/file_names.h"
#include "platform/server_process.h"
#include "platform/server_sockets.h"
#include "platform/server_temp_directory.h"
#include "server/caller_limits.h"
#include "server/ssh_host_key.h"
#include "server/visit.h"

namespace kerblo {
namespace {

// Runs the server as one thread around one poll. Start checks the settings and opens the signals
// and listeners; Run then repeats Step, which wakes AcceptFrom for new connections and ReadStatus
// for lines from the visits, and afterwards acts on the signals through ReapVisits, Reload and
// Stop. An accepted connection passes the limits, gets a lease and becomes a process in
// StartVisit; its entry in visits_ holds the lease until ReapVisits erases it, which frees the
// node and the slot. Since everything shares this thread, a call that blocks holds up all callers.
constexpr int kStopWaitMs = 10000;
// Bounds one turn of AcceptFrom, so that a flood on one listener cannot keep Step from the other
// listeners, the visits and the signals. Connections beyond it wait for a later Step.
constexpr int kAcceptsPerWake = 64;
// Serves twice: as the length of the pause AcceptFrom sets, and in Step as the longest poll during
// a pause, so that accepting resumes without another event to wake it.
constexpr int kOutOfDescriptorsPauseMs = 100;
constexpr std::size_t kMaxStatusBytes = 512;
constexpr std::string_view kHelpFile = "how2play.doc";
// Where a visit process finds its connection and its status pipe.
constexpr int kVisitConnectionFd = 3;
// Has to be the number right after kVisitConnectionFd: the child closes everything from
// kVisitStatusFd + 1 up and so keeps just these two and the standard descriptors.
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

// Whether the game directory holds the game's help, in any letter case.
bool HasHelpFile(const std::string& dir) {
  std::vector<std::string> names;
  if (!OsDirectoryNames(dir, names)) return true;  // unreadable: the door says so itself
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    // Given both ends, std::equal also compares the lengths, so a longer name such as
    // how2play.doc.bak does not match.
    return std::equal(name.begin(), name.end(), kHelpFile.begin(), kHelpFile.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  });
}

std::string BusyLineText(int nodes) {
  return "All " + std::to_string(nodes) + " nodes are busy.  Please call back later.";
}

// The system's clock: the monotonic one, and UTC for the log.
class SystemClock final : public ServerClock {
 public:
  std::int64_t NowMs() override { return MonotonicMilliseconds(); }
  std::string LogTime() override { return LogTimeText(); }
};

// The system's processes: a fork for each visit, which keeps only its
// connection, its status pipe and standard error.
class SystemSpawner final : public ServerSpawner {
 public:
  ListenResult Listen(const std::string& host, int port, bool ipv6_only) override {
    return OpenListener(host, port, ipv6_only);
  }
  AcceptResult Accept(int listener_fd) override { return AcceptConnection(listener_fd); }
  int OpenSignals() override { return OpenServerSignals(); }
  ServerSignals TakeSignals(int signal_fd) override { return TakeServerSignals(signal_fd); }
  pid_t StartVisit(VisitPlan plan) override {
    const pid_t pid = ForkProcess();
    if (pid == 0) {
      // Not the listeners, nor any other caller's pipe.
      const bool moved = MoveDescriptor(plan.status_fd, kVisitStatusFd + 10) &&
                         MoveDescriptor(plan.fd, kVisitConnectionFd + 10) &&
                         MoveDescriptor(kVisitConnectionFd + 10, kVisitConnectionFd) &&
                         MoveDescriptor(kVisitStatusFd + 10, kVisitStatusFd);
      // The two descriptors went by way of 14 and 13, because either may already stand at 3 or 4,
      // where a direct move of one could land on the other. With both in place, the rest of what
      // the fork inherited from the server is closed.
      CloseDescriptorsFrom(kVisitStatusFd + 1);
      // _Exit and not a return: the child is a copy of the server, and unwinding would run the
      // server's destructors and exit handlers in it, CloseAll with its removal of the private
      // directory among them.
      if (!moved) _Exit(kVisitEndedEarly);
      plan.fd = kVisitConnectionFd;
      plan.status_fd = kVisitStatusFd;
      // _Exit does not flush the C streams.
      std::fflush(stderr);
      _Exit(RunVisit(plan));
    }
    // The parent's copies go whether or not the fork worked, so the caller must not close them
    // again. Were the status end kept open here, the server would not see the pipe close when the
    // visit ends.
    CloseDescriptor(plan.fd);
    CloseDescriptor(plan.status_fd);
    return pid;
  }
  std::optional<ChildEnd> Reap() override { return ReapChild(); }
  void Signal(pid_t pid, int signal_number) override { SendSignal(pid, signal_number); }
  void SignalGroup(pid_t pid, int signal_number) override {
    ::kerblo::SignalGroup(pid, signal_number);
  }
};

}  // namespace

ServerClock& SystemServerClock() {
  // Made at the first call and kept until the program ends, so it outlives a GameServer that holds
  // a reference to it.
  static SystemClock clock;
  return clock;
}

ServerSpawner& SystemServerSpawner() {
  static SystemSpawner spawner;
  return spawner;
}

void LogToStandardError(const std::string& line, void* /*context*/) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// The node count is read from options_, as the parameter has been moved from by then; this needs
// options_ declared ahead of nodes_ in the class, since members are initialized in the order of
// their declaration.
GameServer::GameServer(ServerOptions options, SettingsReader reload, std::string runtime_directory,
                       ServerClock& clock, ServerSpawner& spawner, ServerLogSink log,
                       void* log_context)
    : options_(std::move(options)),
      reload_(reload),
      clock_(clock),
      spawner_(spawner),
      log_(log),
      log_context_(log_context),
      nodes_(options_.nodes),
      runtime_dir_(std::move(runtime_directory)) {}

GameServer::~GameServer() { CloseAll(); }

void GameServer::Log(const std::string& text) {
  log_(clock_.LogTime() + " " + text + "\n", log_context_);
}

// The listeners and the signals' descriptor closed, and the private
// directory removed; the visits are the stop's.
void GameServer::CloseAll() {
  for (Listener& listener : listeners_) CloseDescriptor(listener.fd);
  listeners_.clear();
  // The entries stay in visits_, as their processes may still run; setting status_fd to -1 keeps a
  // second CloseAll, such as the destructor's after Stop, from closing a number that may be in use
  // again.
  for (auto& [pid, visit] : visits_) {
    if (visit.status_fd >= 0) CloseDescriptor(visit.status_fd);
    visit.status_fd = -1;
  }
  if (signal_fd_ >= 0) CloseDescriptor(signal_fd_);
  signal_fd_ = -1;
  own_dir_.Remove();
}

// Checks what can be checked without side effects first, then makes directories and keys, and
// opens the listeners last, so that no caller can connect to a server that then refuses to start.
// A failure part way returns at once and leaves what is already open to CloseAll in the
// destructor. started_ is set at the very end, and Step does nothing without it.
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
  if (OsPathKind(options_.dir) != PathKind::kDirectory) {
    Log("kerblo-server: the game directory \"" + options_.dir + "\" cannot be used");
    return false;
  }
  if (!HasHelpFile(options_.dir)) {
    Log("warning: no " + std::string(kHelpFile) + " in " + options_.dir +
        ": the game's help has no text (copy or link the shipped one into it)");
  }
  // Only a server given no runtime directory makes one in own_dir_, which is what CloseAll
  // removes; a directory named by the caller is used but left in place.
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
    // Loaded into a local first, so web_tls_ is set only with a pair that works. Elsewhere
    // web_tls_ having a value is the test for whether the web listener speaks TLS.
    WebTlsPair pair;
    if (const Outcome loaded = LoadWebTlsPair(options_.web_tls_cert, options_.web_tls_key, pair);
        !loaded.Ok()) {
      Log("kerblo-server: the web listener cannot speak TLS: " + loaded.Why);
      return false;
    }
    web_tls_ = std::move(pair);
    Log("the web listener speaks TLS with " + options_.web_tls_cert);
  }
  const bool serves_ssh =
      std::any_of(options_.listeners.begin(), options_.listeners.end(),
                  [](const ListenerAddress& l) { return l.kind == ListenerKind::kSsh; });
  if (serves_ssh) {
    // The default path is written into options_ because Reload carries that value over to the new
    // settings.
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
  signal_fd_ = spawner_.OpenSignals();
  if (signal_fd_ < 0) {
    Log("kerblo-server: the signals cannot be watched");
    return false;
  }
  for (const ListenerAddress& address : options_.listeners) {
    // An IPv6 listener takes the IPv4 callers too, unless told not to or an
    // IPv4 listener of its own is named for its port.
    const bool ipv6_only =
        options_.ipv6_only || std::any_of(options_.listeners.begin(), options_.listeners.end(),
                                          [&](const ListenerAddress& other) {
                                            return other.port == address.port && other.port != 0 &&
                                                   other.host.find(':') == std::string::npos;
                                          });
    const ListenResult listening = spawner_.Listen(address.host, address.port, ipv6_only);
    const std::string where =
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":";
    if (listening.fd < 0) {
      Log("kerblo-server: cannot listen for " + std::string(KindName(address.kind)) + " on " +
          where + std::to_string(address.port) + ": " + listening.error);
      return false;
    }
    // Logs the port that was really opened, which differs from the one asked for when that was 0.
    Log("listening for " + std::string(KindName(address.kind)) + " callers on " + where +
        std::to_string(listening.port));
    listeners_.push_back(Listener{address, listening.fd});
  }
  Log("serving " + std::to_string(options_.nodes) + " nodes from " + options_.dir + " with " +
      options_.kerblo);
  started_ = true;
  return true;
}

// Takes waiting connections until there are none or the turn is used up. The tests run from the
// cheapest to the one that holds something: the rlogin ranges, the address limits, then a node.
// Each way out of the loop body either closes the accepted descriptor or passes it to StartVisit.
void GameServer::AcceptFrom(Listener& listener) {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    const AcceptResult accepted = spawner_.Accept(listener.fd);
    if (accepted.fd < 0) {
      if (accepted.out_of_descriptors) {
        // The connection that could not be accepted is still waiting and would wake the poll again
        // at once, so Step leaves the listeners out until this time.
        accept_paused_until_ = clock_.NowMs() + kOutOfDescriptorsPauseMs;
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
    // A trusted proxy's connections are counted by the caller it names, once
    // the visit has read it.
    const bool behind_proxy =
        listener.address.kind == ListenerKind::kWeb &&
        std::any_of(options_.web_trusted_proxies.begin(), options_.web_trusted_proxies.end(),
                    [&](const AddressRange& range) { return range.Contains(accepted.peer); });
    if (!behind_proxy && !Admitted(accepted.peer)) {
      CloseDescriptor(accepted.fd);
      continue;
    }
    AdmissionLease lease(nodes_, limits_);
    // Admitted has already counted the connection as open, so the lease must take the slot before
    // anything can leave the loop body; otherwise the address would keep a connection that nobody
    // releases.
    if (!behind_proxy) lease.HoldSlot(accepted.peer);
    if (lease.Node() == 0) {
      Log(peer + " busy: all " + std::to_string(nodes_.Count()) + " nodes taken");
      // Sent without waiting, as a peer that does not read would otherwise stop the whole server
      // here.
      WriteWithoutWaiting(accepted.fd, listener.address.kind == ListenerKind::kWeb
                                           ? BusyWebAnswer(nodes_.Count())
                                           : BusyLine(nodes_.Count()));
      CloseDescriptor(accepted.fd);
      continue;  // the lease gives the slot back
    }
    StartVisit(listener, accepted.fd, accepted.peer, std::move(lease));
  }
}

// Takes a slot of peer's in the limits, or logs why not.
bool GameServer::Admitted(const PeerAddress& peer) {
  const AddressLimits::Verdict verdict =
      limits_.Admit(peer, clock_.NowMs(), options_.per_address, options_.per_second);
  if (verdict == AddressLimits::Verdict::kAccept) return true;
  // A flood is logged once a second at most for each limit, by the first it turns away.
  const std::int64_t now = clock_.NowMs();
  // Each limit has its own time, so a flood refused for its rate does not hide the first refusal
  // for too many open.
  std::int64_t& logged = last_refusal_log_ms_[verdict == AddressLimits::Verdict::kTooMany ? 0 : 1];
  if (now - logged >= 1000) {
    logged = now;
    Log(peer.Text() + (verdict == AddressLimits::Verdict::kTooMany
                           ? " refused: " + std::to_string(options_.per_address) +
                                 " connections from this address already"
                           : " refused: more than " + std::to_string(options_.per_second) +
                                 " new connections a second"));
  }
  return false;
}

// Owns fd and the lease from the call on. An early return closes fd, and the lease, passed by
// value, gives the node and the slot back as it is destroyed.
void GameServer::StartVisit(const Listener& listener, int fd, const PeerAddress& peer,
                            AdmissionLease lease) {
  const int node = lease.Node();
  const std::string node_dir = NodeDirectory(node);
  const auto status = MakeStatusPipe();
  if (!status || !EnsureDirectory(node_dir)) {
    Log(peer.Text() + " node " + std::to_string(node) + ": no status pipe or node directory");
    if (status) {
      CloseDescriptor(status->first);
      CloseDescriptor(status->second);
    }
    CloseDescriptor(fd);
    return;
  }
  VisitPlan plan;
  plan.kind = listener.address.kind;
  plan.fd = fd;
  plan.status_fd = status->second;
  plan.node = node;
  plan.peer = peer;
  plan.node_dir = node_dir;
  plan.kerblo = options_.kerblo;
  // A pointer is enough for a forked visit: it reads its own copy of the server's memory as it was
  // at the fork, so a later Reload does not change the settings under it.
  plan.options = &options_;
  if (plan.kind == ListenerKind::kWeb && web_tls_) plan.web_tls = &*web_tls_;
  const pid_t pid = spawner_.StartVisit(std::move(plan));
  // The spawner has closed the connection and the visit's end of the pipe even when it fails,
  // which leaves the server's end to close here.
  if (pid < 0) {
    Log(peer.Text() + " node " + std::to_string(node) + ": no process for the visit");
    CloseDescriptor(status->first);
    return;
  }
  Visit visit;
  visit.peer = peer;
  visit.kind = listener.address.kind;
  visit.node = node;
  visit.status_fd = status->first;
  visit.lease = std::move(lease);
  // Entered after the process has started, yet a visit that ends at once is not missed: its end is
  // collected by ReapVisits, which runs later on this same thread.
  visits_.emplace(pid, std::move(visit));
  Log(peer.Text() + " node " + std::to_string(node) + " " + KindName(listener.address.kind) +
      " connected");
}

// Each status line is one byte for its kind, then its text. Whole lines are taken off the front of
// visit.status and acted on; a line cut off by the end of a read stays there until the rest
// arrives.
void GameServer::ReadStatus(Visit& visit) {
  bool closed = false;
  const std::string got = ReadAvailable(visit.status_fd, closed);
  // The size is tested before the new bytes are added, so the text held can pass 512 by one read.
  // Lines are removed below, so only an unfinished line can fill it.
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
    } else if (line[0] == kStatusAddress && !visit.lease.HoldsSlot()) {
      // The caller a trusted proxy forwarded: logged and limited as itself.
      const std::optional<PeerAddress> caller = ParseIpAddress(line.substr(1));
      // Reached only while the lease holds no slot, so a connection counted when it was accepted,
      // or a second address line, cannot be counted again. Text that is no address gets the same N
      // as a refused caller; the visit keeps its node until its process ends.
      if (caller && Admitted(*caller)) {
        Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " forwards " +
            caller->Text());
        // From here on the log names the forwarded caller instead of the proxy.
        visit.peer = *caller;
        visit.lease.HoldSlot(*caller);
        WriteWithoutWaiting(visit.status_fd, std::string(1, kAddressAdmitted));
      } else {
        WriteWithoutWaiting(visit.status_fd, "N");
      }
    } else if (line[0] == kStatusNote) {
      Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " " + line.substr(1));
    }
  }
  // Looked at after the lines are handled, so that those sent just before the pipe closed still
  // count. With status_fd at -1, Step no longer watches this visit, but its entry stays until the
  // process is reaped.
  if (closed) {
    CloseDescriptor(visit.status_fd);
    visit.status_fd = -1;
  }
}

void GameServer::ReapVisits() {
  // Loops until nothing is left to collect, because several children that end close together may
  // raise a single signal.
  while (const std::optional<ChildEnd> end = spawner_.Reap()) {
    const auto found = visits_.find(end->pid);
    if (found == visits_.end()) continue;
    Visit& visit = found->second;
    if (visit.status_fd >= 0) {
      // The child's signal can be seen before its last lines are read. Reading them now brings in
      // the name and the early end that the log line below is made from.
      ReadStatus(visit);
      CloseDescriptor(visit.status_fd);
    }
    std::string how;
    // The visit's own reason comes first, since it says more than the exit code that goes with it;
    // a signal comes next, as a killed process has no exit code of its own.
    if (!visit.early_end.empty()) {
      how = "left before the door: " + visit.early_end;
    } else if (end->signal != 0) {
      how = "door ended by signal " + std::to_string(end->signal);
    } else {
      how = "door exit code " + std::to_string(end->exit_code);
    }
    Log(visit.peer.Text() + " node " + std::to_string(visit.node) + " " +
        (visit.name.empty() ? std::string("-") : visit.name) + " ended: " + how);
    // Done while the lease still holds the node, so the next visit to get this node does not find
    // the last caller's door file.
    RemovePath(NodeDirectory(visit.node) + "/DOOR32.SYS");
    visits_.erase(found);  // its lease gives the node and the slot back
  }
}

// A renewed certificate is served from the next connection on; a pair that
// does not serve leaves the one in use. True when the pair from these files is
// the one served now.
bool GameServer::ReloadWebTls(const std::string& cert_file, const std::string& key_file) {
  WebTlsPair pair;
  const Outcome loaded = cert_file.empty()
                             ? Outcome(kExitServerFailed, "the settings name no certificate now")
                             : LoadWebTlsPair(cert_file, key_file, pair);
  if (!loaded.Ok()) {
    Log("SIGHUP: the web listener's certificate kept: " + loaded.Why);
    return false;
  }
  // Visits under way keep the pair they were forked with.
  web_tls_ = std::move(pair);
  Log("SIGHUP: the web listener's certificate read again from " + cert_file);
  return true;
}

// Without a way to read settings, or a settings file, just the certificate is read again.
// Otherwise the new settings replace the old as a whole, apart from what is fixed at the start:
// the listeners and the SSH host key.
void GameServer::Reload() {
  if (reload_ == nullptr || options_.config.empty()) {
    if (web_tls_) {
      (void)ReloadWebTls(options_.web_tls_cert, options_.web_tls_key);
    } else {
      Log("SIGHUP: no settings file to read again");
    }
    return;
  }
  // Read into a separate object, so a file with an error in it leaves options_ untouched.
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
  // A path the file does not give keeps its present value, and the others are made absolute as
  // they are read.
  fresh.kerblo = fresh.kerblo.empty() ? options_.kerblo : AbsolutePath(fresh.kerblo);
  fresh.dir = AbsolutePath(fresh.dir);
  fresh.web_root = fresh.web_root.empty() ? options_.web_root : AbsolutePath(fresh.web_root);
  // The host key stays the one the SSH listeners started with.
  fresh.ssh_host_key = options_.ssh_host_key;
  if (web_tls_ && !ReloadWebTls(fresh.web_tls_cert, fresh.web_tls_key)) {
    // The old file names go back with the old pair, so options_ keeps naming the certificate being
    // served and a later SIGHUP without readable settings tries those files.
    fresh.web_tls_cert = options_.web_tls_cert;
    fresh.web_tls_key = options_.web_tls_key;
  }
  options_ = fresh;
  // Fewer nodes end no visit: those above the new count stay taken until their callers leave. The
  // address limits need no such step, as Admitted reads them from options_ each time.
  nodes_.Resize(options_.nodes);
  Log("SIGHUP: settings read again from " + options_.config);
}

// Closes the listeners first, so that no visit can start while the others are being ended. The
// visits are asked to end, given kStopWaitMs to do so, then killed, and the function returns once
// all are reaped.
void GameServer::Stop() {
  for (Listener& listener : listeners_) CloseDescriptor(listener.fd);
  listeners_.clear();
  Log("stopping: ending " + std::to_string(visits_.size()) + " visits");
  for (const auto& [pid, visit] : visits_) spawner_.Signal(pid, kTerminateSignal);
  const std::int64_t deadline = clock_.NowMs() + kStopWaitMs;
  while (!visits_.empty() && clock_.NowMs() < deadline) {
    // Waits on the signals alone: a child's end wakes it at once, and the 100 ms limit lets the
    // deadline be seen without one. TakeSignals clears what woke the poll; its answer is dropped,
    // so a further stop or reload changes nothing now.
    std::vector<PollEntry> entries{{.fd = signal_fd_, .want_read = true}};
    (void)PollAll(entries, 100);
    (void)spawner_.TakeSignals(signal_fd_);
    ReapVisits();
  }
  for (const auto& [pid, visit] : visits_) {
    Log(visit.peer.Text() + " node " + std::to_string(visit.node) +
        " still running after 10 s: killed");
    // The visit and the door it relays to, together.
    spawner_.SignalGroup(pid, kKillSignal);
  }
  // Has no deadline, because a process cannot catch or ignore the kill signal. It waits only after
  // a round that reaped nothing.
  while (!visits_.empty()) {
    const std::size_t before = visits_.size();
    ReapVisits();
    if (visits_.size() == before) {
      std::vector<PollEntry> entries{{.fd = signal_fd_, .want_read = true}};
      (void)PollAll(entries, 100);
      (void)spawner_.TakeSignals(signal_fd_);
    }
  }
  CloseAll();
  Log("stopped");
}

int GameServer::Run() {
  if (!Start()) return kExitServerFailed;
  for (;;) {
    if (const std::optional<int> code = Step(-1)) return *code;
  }
}

// One turn of the server: returns an exit code when the server has ended, and nothing when it
// should go on. A negative timeout waits for as long as it takes.
std::optional<int> GameServer::Step(int timeout_ms) {
  if (!started_) return kExitServerFailed;
  // Each descriptor watched with what to do when it wakes, in one table.
  std::vector<PollEntry> entries;
  // Runs parallel to entries, which is why watch is the one place that adds to either.
  std::vector<std::function<void(const PollEntry&)>> handlers;
  const auto watch = [&](int fd, std::function<void(const PollEntry&)> handle) {
    entries.push_back({.fd = fd, .want_read = true});
    handlers.push_back(std::move(handle));
  };
  // Filled by the first handler but acted on after all the others have run, because Stop clears
  // listeners_, whose elements the accept handlers hold by reference.
  ServerSignals signals;
  watch(signal_fd_, [&](const PollEntry& entry) {
    if (entry.readable) signals = spawner_.TakeSignals(signal_fd_);
  });
  const bool accepting = clock_.NowMs() >= accept_paused_until_;
  if (accepting) {
    for (Listener& listener : listeners_) {
      watch(listener.fd, [this, &listener](const PollEntry& entry) {
        if (entry.readable) AcceptFrom(listener);
      });
    }
  }
  for (const auto& [pid, visit] : visits_) {
    if (visit.status_fd < 0) continue;
    // Keeps the pid and looks the visit up again when it wakes, so the handler does not depend on
    // a reference into visits_ staying good.
    watch(visit.status_fd, [this, pid = pid](const PollEntry& entry) {
      const auto found = visits_.find(pid);
      if (found != visits_.end() && (entry.readable || entry.hung_up) &&
          found->second.status_fd >= 0) {
        ReadStatus(found->second);
      }
    });
  }
  // While accepting is paused the wait is capped: Step(-1) and Step(500) wait 100 ms, Step(20)
  // still waits 20. Otherwise timeout_ms is used as it is.
  const int wait_ms = accepting || (timeout_ms >= 0 && timeout_ms < kOutOfDescriptorsPauseMs)
                          ? timeout_ms
                          : kOutOfDescriptorsPauseMs;
  if (!PollAll(entries, wait_ms)) {
    Log("kerblo-server: poll failed");
    Stop();
    started_ = false;
    return kExitServerFailed;
  }
  // A visit started by a handler here is not in entries and is first watched in the next Step.
  for (std::size_t i = 0; i < entries.size(); ++i) handlers[i](entries[i]);
  // Ended visits are reaped before a stop, so Stop counts and signals only those still listed. A
  // reload that comes together with a stop is carried out first.
  if (signals.child) ReapVisits();
  if (signals.reload) Reload();
  if (signals.stop) {
    Stop();
    started_ = false;
    return kExitOk;
  }
  return std::nullopt;
}

std::string BusyLine(int nodes) { return BusyLineText(nodes) + "\r\n"; }

std::string BusyWebAnswer(int nodes) {
  // The newline is part of the text, so Content-Length covers it: for 4 nodes it is 47, 46 for the
  // sentence and 1 for the newline.
  const std::string text = BusyLineText(nodes) + "\n";
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Retry-After: 60\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

int RunGameServer(ServerOptions options, SettingsReader reload, std::string runtime_directory) {
  GameServer server(std::move(options), reload, std::move(runtime_directory), SystemServerClock(),
                    SystemServerSpawner());
  return server.Run();
}

}  // namespace kerblo
