// The built kerblo-server's own temporary directory (kerblo-server.XXXXXX,
// when no RUNTIME_DIRECTORY is given): gone after every start that fails, and
// after a stop; a killed server's removed by the next server to start, and a
// running server's left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/socket_caller.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

// One server with TMPDIR at tmp, its log in a file of the game directory.
class TempServer {
 public:
  TempServer(const GameDirectory& dir, const ScratchDir& tmp, const std::string& log_name,
             std::vector<std::string> args = {"--telnet", "127.0.0.1:0"})
      : log_path_(dir.File(log_name)) {
    const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    PtySession::Options options;
    options.program = KERBLO_SERVER_PROGRAM;
    options.args = {"--dir", dir.Path().string(), "--kerblo", dir.Kerblo()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = {{"TMPDIR", tmp.Path().string()}};
    options.env_remove = {"RUNTIME_DIRECTORY"};
    options.stderr_fd = log_fd;
    std::string error;
    session_ = PtySession::Start(options, &error);
    close(log_fd);
    EXPECT_NE(session_, nullptr) << error;
  }
  ~TempServer() {
    if (session_ && !session_->Status()) session_->Kill();
  }

  PtySession& Session() { return *session_; }
  std::string Log() const {
    std::ifstream in(log_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::testing::AssertionResult Serving() {
    if (session_->WaitUntil([&] { return Log().find("serving ") != std::string::npos; },
                            seconds(10))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not serving:\n" << Log();
  }

 private:
  std::string log_path_;
  std::unique_ptr<PtySession> session_;
};

// The server directories under tmp.
std::set<std::string> ServerDirectories(const ScratchDir& tmp) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kerblo-server.")) found.insert(entry.path().string());
  }
  return found;
}

TEST(ProgramServerTempDirectory, AStartThatFailsLeavesNothingBehind) {
  LoopbackListener taken;
  ASSERT_TRUE(taken.Ok());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* logged;
  };
  const Case cases[] = {
      {"address in use",
       {"--telnet", "127.0.0.1:" + std::to_string(taken.Port())},
       "cannot listen for telnet"},
      {"no web page",
       {"--telnet", "127.0.0.1:0", "--web", "127.0.0.1:0", "--web-root", "/nonexistent/web"},
       "no web page at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDirectory dir;
    ScratchDir tmp;
    TempServer server(dir, tmp, "server.log", c.args);
    EXPECT_EQ(server.Session().WaitForExit(seconds(10)), ExitedWith(kExitServerFailed));
    EXPECT_NE(server.Log().find(c.logged), std::string::npos) << server.Log();
    EXPECT_EQ(ServerDirectories(tmp), std::set<std::string>{});
  }
}

TEST(ProgramServerTempDirectory, AKilledServersIsRemovedByTheNextStartARunningOnesIsNot) {
  GameDirectory dir;
  ScratchDir tmp;
  // Made by hand, or by a server that kept no lock: nothing says it is dead.
  std::filesystem::create_directory(tmp.File("kerblo-server.byHand"));

  TempServer killed(dir, tmp, "killed.log");
  ASSERT_TRUE(killed.Serving());
  const std::set<std::string> killed_dirs = ServerDirectories(tmp);
  ASSERT_EQ(killed_dirs.size(), 2u);
  TempServer running(dir, tmp, "running.log");
  ASSERT_TRUE(running.Serving());
  EXPECT_EQ(running.Log().find("removed "), std::string::npos) << running.Log();
  std::set<std::string> both = ServerDirectories(tmp);
  ASSERT_EQ(both.size(), 3u);

  killed.Session().Kill();
  ASSERT_TRUE(killed.Session().Status().has_value());
  EXPECT_EQ(ServerDirectories(tmp), both);  // nothing removes a killed server's own

  TempServer next(dir, tmp, "next.log");
  ASSERT_TRUE(next.Serving());
  const std::set<std::string> after = ServerDirectories(tmp);
  std::string killed_dir;
  for (const std::string& d : killed_dirs) {
    if (!d.ends_with("byHand")) killed_dir = d;
  }
  EXPECT_EQ(after.count(killed_dir), 0u);
  EXPECT_NE(next.Log().find("removed " + killed_dir + ", left by a server that has ended"),
            std::string::npos)
      << next.Log();
  EXPECT_EQ(after.size(), 3u);  // the running one's, the hand-made one and the new one's
  for (const std::string& d : both) {
    if (d != killed_dir) {
      EXPECT_EQ(after.count(d), 1u) << d;
    }
  }

  // Stopped, each takes its own away.
  for (TempServer* server : {&running, &next}) {
    server->Session().SendSignal(SIGTERM);
    EXPECT_EQ(server->Session().WaitForExit(seconds(15)), ExitedWith(0));
  }
  EXPECT_EQ(ServerDirectories(tmp), std::set<std::string>{tmp.File("kerblo-server.byHand")});
}

}  // namespace
}  // namespace kerblo::testing
