// The game server's main line: its listeners, the node pool and the limits,
// a process for each connection, the log, and the signals that stop it or
// make it read its settings again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/server_signals.h"
#include "platform/server_sockets.h"
#include "platform/server_temp_directory.h"
#include "server/caller_limits.h"
#include "server/server_options.h"
#include "server/visit.h"

namespace kerblo {

// How the server reads its settings file again on SIGHUP.
using SettingsReader = Outcome (*)(ServerOptions& options);

// The server's time: for the limits, the pauses and the stop's deadline, and
// for its log lines.
class ServerClock {
 public:
  virtual ~ServerClock() = default;
  // Milliseconds of a clock that only moves forward.
  virtual std::int64_t NowMs() = 0;
  // The time at the head of a log line.
  virtual std::string LogTime() = 0;
};

// What the server asks of the system beyond its poll: its listeners and
// their connections, the signals' descriptor, a process for each visit, and
// the end of those processes.
class ServerSpawner {
 public:
  virtual ~ServerSpawner() = default;
  // A listener on host and port; on failure why in the system's words.
  virtual Outcome Listen(const std::string& host, int port, bool ipv6_only,
                         Listening& listening) = 0;
  // One waiting connection of a listener's; fd -1 when none waits.
  virtual AcceptResult Accept(int listener_fd) = 0;
  // A descriptor readable when a signal came; -1 on failure.
  virtual int OpenSignals() = 0;
  // What came on it, without waiting.
  virtual ServerSignals TakeSignals(int signal_fd) = 0;
  // Starts the visit of plan (its fd and status_fd are the connection and the
  // visit's end of its status pipe); both descriptors are the spawner's from
  // here, whether or not it starts. The visit's pid, or -1.
  virtual pid_t StartVisit(VisitPlan plan) = 0;
  // A visit that has ended, without waiting; nullopt when none has.
  virtual std::optional<ChildEnd> Reap() = 0;
  virtual void Signal(pid_t pid, int signal_number) = 0;
  // The signal to the visit and the door it started, together.
  virtual void SignalGroup(pid_t pid, int signal_number) = 0;
};

// Where the server's log lines go, each with its line end.
using ServerLogSink = void (*)(const std::string& line, void* context);

// The system's own clock and processes, and standard error for the log.
ServerClock& SystemServerClock();
ServerSpawner& SystemServerSpawner();
void LogToStandardError(const std::string& line, void* context);

class GameServer {
 public:
  GameServer(ServerOptions options, SettingsReader reload, std::string runtime_directory,
             ServerClock& clock, ServerSpawner& spawner, ServerLogSink log = &LogToStandardError,
             void* log_context = nullptr);
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;
  ~GameServer();

  // Start() and Step() until a Step gives the exit code.
  int Run();
  // Checks the settings, opens the listeners and the signals. When the server
  // cannot serve: kExitServerFailed, and the log's line for why (logged).
  Outcome Start();
  // One wait of up to timeout_ms (-1: until something comes; shorter while
  // accepting is paused) and what came; the exit code once the server stopped.
  std::optional<int> Step(int timeout_ms);
  // The nodes taken now.
  int NodesInUse() const { return nodes_.InUse(); }

 private:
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
    AdmissionLease lease;  // its node and its address's slot
  };

  void Log(const std::string& text);
  Outcome Open();
  Outcome OpenListeners();
  void AcceptFrom(Listener& listener);
  bool Admitted(const PeerAddress& peer);
  void StartVisit(const Listener& listener, int fd, const PeerAddress& peer, AdmissionLease lease);
  void ReadStatus(Visit& visit);
  void ReapVisits();
  void Reload();
  bool ReloadWebTls(const std::string& cert_file, const std::string& key_file);
  void Stop();
  void CloseAll();
  std::string NodeDirectory(int node) const {
    return runtime_dir_ + "/node" + std::to_string(node);
  }
  const std::vector<AddressRange>& RloginAllow() const {
    return options_.rlogin_allow.empty() ? loopback_ : options_.rlogin_allow;
  }

  ServerOptions options_;
  SettingsReader reload_;
  ServerClock& clock_;
  ServerSpawner& spawner_;
  ServerLogSink log_;
  void* log_context_;
  NodePool nodes_;
  AddressLimits limits_;
  std::vector<AddressRange> loopback_ = LoopbackRanges();
  std::vector<Listener> listeners_;
  std::map<pid_t, Visit> visits_;
  int signal_fd_ = -1;
  bool started_ = false;
  std::string runtime_dir_;
  ServerTempDirectory own_dir_;        // runtime_dir_ when the service manager gave none
  std::optional<WebTlsPair> web_tls_;  // the web listener's pair, when it speaks TLS
  std::int64_t accept_paused_until_ = 0;
  std::int64_t last_refusal_log_ms_[2] = {-1000, -1000};  // too many, too fast
};

// Serves until SIGTERM or SIGINT; the exit code (platform/exit_codes.h) is
// kExitOk after a stop, kExitServerFailed when it could not start. Log lines go
// to standard error.
// runtime_directory is where the nodes' door files go (the service's
// RUNTIME_DIRECTORY, its first entry); empty: a private temporary directory,
// removed at the end.
int RunGameServer(ServerOptions options, SettingsReader reload, std::string runtime_directory);

// The busy line for a server of nodes nodes, its line end included.
std::string BusyLine(int nodes);
// What a web caller who finds every node busy gets: an HTTP 503 answer with the busy line.
std::string BusyWebAnswer(int nodes);

}  // namespace kerblo
