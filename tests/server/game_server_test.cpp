// The server's loop on a clock and a spawner of the test's own: who is let in,
// the busy line, what the visits report reaching the log, their ends giving
// back what they held, and the signals that re-read the settings or stop it.
#include "server/game_server.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptors.h"
#include "platform/exit_codes.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

// Time stands still here unless a test moves now_ms or sets step_ms, so limits measured in seconds
// can be tested without waiting.
class FakeClock final : public ServerClock {
 public:
  std::int64_t NowMs() override {
    // The reading is the time before the step. With step_ms 250, the readings run 50000, 50250,
    // 50500 and so on.
    const std::int64_t now = now_ms;
    now_ms += step_ms;
    return now;
  }
  // A fixed stamp, so the expected log lines can be written out in full, each starting with "T ".
  std::string LogTime() override { return "T"; }

  std::int64_t now_ms = 50000;
  std::int64_t step_ms = 0;  // how far each reading moves it on
};

// A descriptor poll always finds readable: the wake of a listener or of the
// signals, whose fake says what is really there.
struct AlwaysReadable {
  // The byte goes in at other and comes out at fd. Neither Accept nor TakeSignals below reads it,
  // so both fakes leave fd readable from one round to the next.
  AlwaysReadable() {
    const auto pair = MakeSocketPair();
    fd = pair->first;
    other = pair->second;
    WriteWithoutWaiting(other, "x");
  }
  int fd = -1;     // the server's, which it closes
  // ~FakeSpawner closes this end; fd is left to the server.
  int other = -1;  // kept open for fd's sake
};

// The parts of a VisitPlan that the tests look at, noted at the moment the server asks for the
// visit.
struct StartedVisit {
  pid_t pid = 0;
  int node = 0;
  std::string peer;
  ListenerKind kind = ListenerKind::kTelnet;
  // A test writes its reports here, as the visit's process would.
  int status_fd = -1;  // the visit's end of its status pipe
};

// Starts no process and opens no port. A test queues connections with Connect and ends with End,
// and the server collects them through Accept and Reap during its Step. What the server asks for
// is kept in the public vectors for the test to compare.
class FakeSpawner final : public ServerSpawner {
 public:
  ~FakeSpawner() override {
    for (const AlwaysReadable& wake : wakes_) CloseDescriptor(wake.other);
    for (const int fd : kept_) CloseDescriptor(fd);
  }

  // The failure is checked before anything is recorded, so listened names only the listeners that
  // were opened.
  Outcome Listen(const std::string& host, int port, bool /*ipv6_only*/,
                 Listening& listening) override {
    if (!listen_failure.empty()) return Outcome(kExitServerFailed, listen_failure);
    listened.push_back(host + ":" + std::to_string(port));
    wakes_.emplace_back();
    listening = Listening{.fd = wakes_.back().fd, .port = port};
    return {};
  }
  // The listener is ignored: one queue serves them all, first come first served. An empty queue
  // gives a default AcceptResult, meaning that nobody is waiting.
  AcceptResult Accept(int /*listener_fd*/) override {
    if (waiting_.empty()) return AcceptResult{};
    AcceptResult next = waiting_.front();
    waiting_.pop_front();
    return next;
  }
  int OpenSignals() override {
    wakes_.emplace_back();
    return wakes_.back().fd;
  }
  // The flags are handed over and cleared in one go, so a signal set by a test is seen by one
  // taking only. Without the clearing, a single reload would be read again each time.
  ServerSignals TakeSignals(int /*signal_fd*/) override { return std::exchange(signals, {}); }
  // The plan's two descriptors become the fake's to close. They stay open until it is destroyed,
  // even after End, so a test can still write to the visit's status pipe.
  pid_t StartVisit(VisitPlan plan) override {
    const pid_t pid = next_pid_++;
    visits.push_back(StartedVisit{.pid = pid,
                                  .node = plan.node,
                                  .peer = plan.peer.Text(),
                                  .kind = plan.kind,
                                  .status_fd = plan.status_fd});
    kept_.push_back(plan.fd);
    kept_.push_back(plan.status_fd);
    return pid;
  }
  // One end for each call, in the order they were queued, then nullopt once none is left.
  std::optional<ChildEnd> Reap() override {
    if (ended_.empty()) return std::nullopt;
    const ChildEnd end = ended_.front();
    ended_.pop_front();
    return end;
  }
  // A visit that is not stubborn ends at once on SIGTERM, so its end is already waiting when the
  // server next reaps. Other signals sent this way are only recorded.
  void Signal(pid_t pid, int signal_number) override {
    signalled.emplace_back(pid, signal_number);
    if (signal_number == kTerminateSignal && !stubborn) End(pid, 0, signal_number);
  }
  // This ends the visit even when stubborn is set, as a kill cannot be ignored.
  void SignalGroup(pid_t pid, int signal_number) override {
    group_signalled.emplace_back(pid, signal_number);
    End(pid, 0, signal_number);
  }

  // A connection from peer waiting on the listener; the caller's end, to read.
  int Connect(const char* peer) {
    // The first descriptor goes to the server through the queue, the second to the test. The
    // second is also in kept_, so a test reads from it but must not close it.
    const auto pair = MakeSocketPair();
    kept_.push_back(pair->second);
    waiting_.push_back(AcceptResult{.fd = pair->first, .peer = *ParseIpAddress(peer)});
    return pair->second;
  }
  // The visit of pid ends as a child does: SIGCHLD, then its end to reap.
  void End(pid_t pid, int exit_code, int signal_number) {
    // Both steps are needed: the queue holds the end for Reap, and the flag is how the server
    // learns that there is a child to reap.
    ended_.push_back(ChildEnd{.pid = pid, .exit_code = exit_code, .signal = signal_number});
    signals.child = true;
  }

  ServerSignals signals;
  bool stubborn = false;  // the visits ignore SIGTERM
  std::vector<std::string> listened;
  std::string listen_failure;  // set: every listener fails, saying this
  std::vector<StartedVisit> visits;
  std::vector<std::pair<pid_t, int>> signalled;
  std::vector<std::pair<pid_t, int>> group_signalled;

 private:
  std::deque<AlwaysReadable> wakes_;
  std::deque<AcceptResult> waiting_;
  std::deque<ChildEnd> ended_;
  std::vector<int> kept_;
  // Counts on when a test starts a second server with the same spawner, so loops over cases take
  // the pid from visits rather than assume 4001.
  pid_t next_pid_ = 4001;
};

// The context is the std::string given to the server along with this function. Lines bring their
// own newline, so they are simply appended.
void AddToLog(const std::string& line, void* context) {
  *static_cast<std::string*>(context) += line;
}

// What the next SIGHUP reads.
Outcome reread_result;
// Globals, because the server gets Reread as a plain function pointer with no context. A test sets
// both before it raises reload.
ServerOptions reread_options;
// The options are overwritten even when the result is a failure, so a test can check that the
// server ignores half-read settings.
Outcome Reread(ServerOptions& options) {
  options = reread_options;
  return reread_result;
}

// What the caller's end of a connection got before the server closed it.
std::string ReadToEnd(int fd) {
  std::string got;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    // A connection the server left open ends the loop when the wait runs out, so a mistake shows
    // as a failed comparison and not as a hung test.
    const IoResult read = ReadWithin(fd, buffer, 10000);
    if (read.status != IoStatus::kOk || read.count == 0) return got;
    got.append(reinterpret_cast<const char*>(buffer.data()), read.count);
  }
}

// A test adjusts options_ first, then calls Started(), then queues events and runs Step() to let
// the server act on them.
class GameServerTest : public ::testing::Test {
 protected:
  GameServerTest() {
    game_.Put("how2play.doc", "help\n");
    options_.dir = game_.Path().string();
    // The fake spawner never runs this; it is there because Start() refuses a door program that
    // does not exist.
    options_.kerblo = "/bin/true";
    options_.listeners = {{ListenerKind::kTelnet, "127.0.0.1", 2323}};
  }

  GameServer& Started() {
    // emplace destroys an earlier server before it builds the next, so each case of a loop gets a
    // fresh one. The clock, spawner and log carry over, and a loop clears what it compares.
    server_.emplace(options_, &Reread, runtime_.Path().string(), clock_, spawner_, &AddToLog,
                    &log_);
    EXPECT_TRUE(server_->Start().Ok()) << log_;
    return *server_;
  }
  // One round of the loop; the exit code once it stopped.
  std::optional<int> Step() { return server_->Step(0); }
  bool Logged(const std::string& text) const { return log_.find(text) != std::string::npos; }

  testing::ScratchDir game_;
  testing::ScratchDir runtime_;
  ServerOptions options_;
  FakeClock clock_;
  FakeSpawner spawner_;
  std::string log_;
  // Declared last so that it is destroyed first, while the clock, spawner and log it was given
  // still exist.
  std::optional<GameServer> server_;
};

TEST_F(GameServerTest, AServerThatCannotServeSaysWhyOnceAndEndsWithItsExitCode) {
  const struct {
    const char* what;
    // Breaks one thing in settings that would otherwise start, so the reason logged can only come
    // from that.
    void (*spoil)(ServerOptions& options, FakeSpawner& spawner);
    std::string why;
  } cases[] = {
      {"no listener", [](ServerOptions& o, FakeSpawner&) { o.listeners.clear(); },
       "kerblo-server: nothing to listen on: give --telnet, --rlogin, --ssh or --web (see "
       "--help)"},
      {"no door", [](ServerOptions& o, FakeSpawner&) { o.kerblo = "/nonexistent/kerblo"; },
       "kerblo-server: no door program at \"/nonexistent/kerblo\" (see --kerblo)"},
      {"port taken",
       [](ServerOptions&, FakeSpawner& f) { f.listen_failure = "Address already in use"; },
       "kerblo-server: cannot listen for telnet on 127.0.0.1:2323: Address already in use"},
  };
  for (const auto& c : cases) {
    ServerOptions options = options_;
    FakeSpawner spawner;
    c.spoil(options, spawner);
    std::string log;
    GameServer server(options, &Reread, runtime_.Path().string(), clock_, spawner, &AddToLog, &log);
    const Outcome started = server.Start();
    EXPECT_EQ(started.ExitCode, kExitServerFailed) << c.what;
    EXPECT_EQ(started.Why, c.why) << c.what;
    // The log has the line once, as the Outcome says it.
    EXPECT_EQ(log, "T " + c.why + "\n") << c.what;
    // After a failed start the loop does not run: Step() returns the same exit code at once.
    EXPECT_EQ(server.Step(0), kExitServerFailed) << c.what;
  }
}

TEST_F(GameServerTest, EveryNodeTakenGivesTheBusyLine) {
  options_.nodes = 2;
  Started();
  spawner_.Connect("10.0.0.1");
  spawner_.Connect("10.0.0.2");
  const int third = spawner_.Connect("10.0.0.3");
  // A single round takes in the whole queue: two connections become nodes 1 and 2, and the third
  // is turned away.
  EXPECT_EQ(Step(), std::nullopt);
  ASSERT_EQ(spawner_.visits.size(), 2U);
  EXPECT_EQ(spawner_.visits[0].node, 1);
  EXPECT_EQ(spawner_.visits[1].node, 2);
  EXPECT_EQ(spawner_.visits[1].peer, "10.0.0.2");
  EXPECT_EQ(ReadToEnd(third), "All 2 nodes are busy.  Please call back later.\r\n");
  EXPECT_TRUE(Logged("T 10.0.0.1 node 1 telnet connected\n")) << log_;
  EXPECT_TRUE(Logged("T 10.0.0.3 busy: all 2 nodes taken\n")) << log_;
}

TEST_F(GameServerTest, OneAddressIsHeldToItsLimits) {
  struct Case {
    int per_address;
    int per_second;
    const char* refusal;
  };
  // Each case sets one limit to 2 and the other to 10, out of reach of three connections, so the
  // refusal shows which limit was applied.
  for (const Case& c :
       {Case{2, 10, "T 10.0.0.9 refused: 2 connections from this address already\n"},
        Case{10, 2, "T 10.0.0.9 refused: more than 2 new connections a second\n"}}) {
    SCOPED_TRACE(c.refusal);
    spawner_.visits.clear();
    log_.clear();
    options_.per_address = c.per_address;
    options_.per_second = c.per_second;
    Started();
    spawner_.Connect("10.0.0.9");
    spawner_.Connect("10.0.0.9");
    const int refused = spawner_.Connect("10.0.0.9");
    spawner_.Connect("10.0.0.10");  // another address is not held up
    (void)Step();
    // A refused caller gets no text, unlike one who finds the nodes busy; the reason goes to the
    // log only.
    EXPECT_EQ(ReadToEnd(refused), "");
    ASSERT_EQ(spawner_.visits.size(), 3U);
    EXPECT_EQ(spawner_.visits[2].peer, "10.0.0.10");
    EXPECT_TRUE(Logged(c.refusal)) << log_;
    // A second on, only the open connections count.
    clock_.now_ms += 1001;
    spawner_.Connect("10.0.0.9");
    (void)Step();
    // With per_address 2, the two open visits still fill the limit and the count stays at 3. With
    // per_address 10, only the rate stood in the way and that second is over, so a fourth visit
    // starts.
    EXPECT_EQ(spawner_.visits.size(), c.per_address > 2 ? 4U : 3U);
  }
}

// Reports are lines that start with a letter: N gives the caller's name, L a line for the log, E
// why the visit ended before the door. Until an N arrives the log shows "-" for the name.
TEST_F(GameServerTest, WhatTheVisitReportsReachesTheLog) {
  struct Case {
    const char* reports;
    int exit_code;
    int signal_number;
    const char* ending;
  };
  for (const Case& c :
       {Case{"NZelda@KB\nLasked for a shell: refused\n", 0, 0,
             "T 10.0.0.1 node 1 Zelda@KB ended: door exit code 0\n"},
        Case{"NZelda@KB\n", 0, 9, "T 10.0.0.1 node 1 Zelda@KB ended: door ended by signal 9\n"},
        Case{"Ehung up at the name\n", 250, 0,
             "T 10.0.0.1 node 1 - ended: left before the door: hung up at the name\n"}}) {
    SCOPED_TRACE(c.ending);
    spawner_.visits.clear();
    log_.clear();
    Started();
    spawner_.Connect("10.0.0.1");
    (void)Step();
    ASSERT_EQ(spawner_.visits.size(), 1U);
    const StartedVisit visit = spawner_.visits[0];
    // Written and read in a round of its own before the visit ends, so the name is known by the
    // time the ending is logged.
    ASSERT_TRUE(WriteWithin(visit.status_fd, c.reports, 5000));
    (void)Step();
    if (c.reports[0] == 'N') {
      EXPECT_TRUE(Logged("T 10.0.0.1 node 1 Zelda@KB at the door\n")) << log_;
    }
    // Only the first case has an L line, and it follows another report, hence the newline in the
    // search.
    if (std::string(c.reports).find("\nL") != std::string::npos) {
      EXPECT_TRUE(Logged("T 10.0.0.1 node 1 asked for a shell: refused\n")) << log_;
    }
    // A signal other than 0 decides the ending: the second case has exit code 0 but is logged as
    // ended by signal 9.
    spawner_.End(visit.pid, c.exit_code, c.signal_number);
    (void)Step();
    EXPECT_TRUE(Logged(c.ending)) << log_;
    EXPECT_EQ(server_->NodesInUse(), 0);
  }
}

TEST_F(GameServerTest, AVisitsEndGivesBackItsNodeAndItsAddressSlot) {
  options_.nodes = 1;
  options_.per_address = 1;
  Started();
  spawner_.Connect("10.0.0.1");
  (void)Step();
  ASSERT_EQ(spawner_.visits.size(), 1U);
  // The same address over its limit, another address finding the node taken.
  spawner_.Connect("10.0.0.1");
  const int busy = spawner_.Connect("10.0.0.2");
  (void)Step();
  EXPECT_EQ(ReadToEnd(busy), "All 1 nodes are busy.  Please call back later.\r\n");
  EXPECT_EQ(spawner_.visits.size(), 1U);
  spawner_.End(spawner_.visits[0].pid, 0, 0);
  (void)Step();
  EXPECT_EQ(server_->NodesInUse(), 0);
  // Moves past the one-second window, so the new connection depends only on the node and the
  // address slot having been given back.
  clock_.now_ms += 1001;
  spawner_.Connect("10.0.0.1");
  (void)Step();
  ASSERT_EQ(spawner_.visits.size(), 2U);
  EXPECT_EQ(spawner_.visits[1].node, 1);
  EXPECT_EQ(spawner_.visits[1].peer, "10.0.0.1");
}

TEST_F(GameServerTest, SighupReadsTheSettingsAgainAndKeepsTheListeners) {
  options_.config = game_.File("kerblo-server.conf");
  options_.nodes = 1;
  Started();
  reread_result = Outcome{};
  // Starting from the options in use leaves just two differences, the node count and the
  // listeners. The first must take effect, the second must not.
  reread_options = options_;
  reread_options.nodes = 2;
  reread_options.listeners = {{ListenerKind::kTelnet, "127.0.0.1", 2424}};
  spawner_.signals.reload = true;
  (void)Step();
  EXPECT_TRUE(Logged("T SIGHUP: the listeners change only when the server starts again\n")) << log_;
  EXPECT_TRUE(Logged("T SIGHUP: settings read again from " + options_.config + "\n")) << log_;
  // One entry means that Listen was not called again for port 2424.
  EXPECT_EQ(spawner_.listened, std::vector<std::string>{"127.0.0.1:2323"});
  spawner_.Connect("10.0.0.1");
  spawner_.Connect("10.0.0.2");
  const int busy = spawner_.Connect("10.0.0.3");
  (void)Step();
  EXPECT_EQ(spawner_.visits.size(), 2U);
  EXPECT_EQ(ReadToEnd(busy), "All 2 nodes are busy.  Please call back later.\r\n");

  // Settings that do not read leave those in use.
  reread_result = Outcome(kExitServerSettings, "nodes: not a number");
  // Reread puts this 5 into the options and then reports failure. The busy line below must still
  // say 2, which shows that the server did not take it over.
  reread_options.nodes = 5;
  spawner_.signals.reload = true;
  (void)Step();
  EXPECT_TRUE(Logged("T SIGHUP: settings kept: nodes: not a number\n")) << log_;
  const int still_busy = spawner_.Connect("10.0.0.4");
  (void)Step();
  EXPECT_EQ(ReadToEnd(still_busy), "All 2 nodes are busy.  Please call back later.\r\n");
}

TEST_F(GameServerTest, SigtermEndsEveryVisit) {
  Started();
  spawner_.Connect("10.0.0.1");
  spawner_.Connect("10.0.0.2");
  spawner_.Connect("10.0.0.3");
  (void)Step();
  ASSERT_EQ(spawner_.visits.size(), 3U);
  spawner_.signals.stop = true;
  // The whole stop happens inside this one Step: the visits are signalled, their ends reaped and
  // logged, and the exit code returned.
  EXPECT_EQ(Step(), kExitOk);
  const std::vector<std::pair<pid_t, int>> terminated{
      {4001, kTerminateSignal}, {4002, kTerminateSignal}, {4003, kTerminateSignal}};
  EXPECT_EQ(spawner_.signalled, terminated);
  // Each visit ended on SIGTERM, so no group had to be killed.
  EXPECT_TRUE(spawner_.group_signalled.empty());
  EXPECT_TRUE(Logged("T stopping: ending 3 visits\n")) << log_;
  EXPECT_TRUE(Logged("T 10.0.0.2 node 2 - ended: door ended by signal 15\n")) << log_;
  EXPECT_TRUE(log_.ends_with("T stopped\n")) << log_;
  EXPECT_EQ(server_->NodesInUse(), 0);
}

TEST_F(GameServerTest, AVisitThatOutlastsTheStopIsKilledWithItsDoor) {
  Started();
  spawner_.Connect("10.0.0.1");
  (void)Step();
  ASSERT_EQ(spawner_.visits.size(), 1U);
  // SIGTERM is now recorded but queues no end, so the server has to wait out its limit.
  spawner_.stubborn = true;
  // At 250 ms a reading, 10 s is 40 readings of the clock. With step_ms left at 0 the time would
  // not move during the wait.
  clock_.step_ms = 250;  // the ten seconds pass in a few rounds of the stop's wait
  spawner_.signals.stop = true;
  EXPECT_EQ(Step(), kExitOk);
  // The kill goes to the group of the visit, so the door goes with it. The fake then queues the
  // end that lets the stop finish.
  EXPECT_EQ(spawner_.group_signalled, (std::vector<std::pair<pid_t, int>>{{4001, kKillSignal}}));
  EXPECT_TRUE(Logged("T 10.0.0.1 node 1 still running after 10 s: killed\n")) << log_;
  EXPECT_TRUE(log_.ends_with("T stopped\n")) << log_;
}

}  // namespace
}  // namespace kerblo
