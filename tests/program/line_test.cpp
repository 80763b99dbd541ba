// The built kerblo as a BBS door with its caller on a line: a pty device, a
// socket left open as fd:<n>, or the standard descriptors. What the caller
// receives is read byte for byte; hang-ups end the visit with exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/line_device_speed.h"
#include "support/captured_stream.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/socket_caller.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using std::chrono::milliseconds;
using testing::CallerLine;
using testing::ExitedWith;
using testing::kMainMenuPrompt;
using testing::PtySession;

// A directory of its own for each run, with the BBS's door file in it.
class DoorDirectory {
 public:
  // The scratch directory fails loudly when it cannot be made, so the door file
  // never lands in (nor is anything ever removed from) a directory of others.
  DoorDirectory() : path_(scratch_.Path().string()) {}
  const std::string& Path() const { return path_; }
  const testing::ScratchDir& Scratch() const { return scratch_; }

  // A caller who came in at connect_bps on COM<port>, the port run at port_bps.
  void WriteDoorFile(int port, std::int32_t connect_bps, std::int32_t port_bps) const {
    testing::PutCallerDoorFile(scratch_, "Ada Lovelace", port, connect_bps, port_bps);
  }

 private:
  testing::ScratchDir scratch_;
  std::string path_;
};

// What the caller is sent from "Active at" to the empty line after the welcome.
std::string ExpectedStartUp(const std::string& active_at) {
  const std::string cyan = ansi::Color(11);
  const std::string blue = ansi::Color(9);
  const std::string nl = "\n\r";
  std::string bytes = cyan + "Active at " + blue + active_at + cyan + " on Node " + blue + "1" + nl;
  bytes += nl + cyan;
  for (const std::string& line : testing::kIntroduction) {
    bytes += line + nl;
  }
  bytes += nl + cyan + "Welcome " + blue + "Ada Lovelace" + cyan +
           " to Championship KERBLO! (1.00) " + ansi::Color(7) + "[1992.09.10]" + nl + nl;
  return bytes;
}

std::unique_ptr<PtySession> StartDoor(const DoorDirectory& dir, const std::string& port,
                                      const std::pair<std::string, std::string>& line) {
  return testing::StartKerblo({"DOOR.SYS", port}, dir.Path(), {line});
}

// Reads a socket until it holds at least n bytes, keeping the ptys drained.
std::string ReadSocket(int fd, std::size_t n, milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    testing::PumpPtys(0);
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 10) == 1) {
      char buffer[4096];
      const ssize_t r = read(fd, buffer, sizeof buffer);
      if (r <= 0) break;
      got.append(buffer, static_cast<std::size_t>(r));
    }
  }
  return got;
}

TEST(ProgramLine, CallerReceivesTheStartUpByteForByteOnAPtyDevice) {
  DoorDirectory dir;
  dir.WriteDoorFile(2, 2400, 19200);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartDoor(dir, "2", caller.EnvFor(2));
  ASSERT_NE(door, nullptr);

  const std::string expected = ExpectedStartUp("2,400");
  ASSERT_TRUE(caller.WaitUntil([&] { return caller.Output().size() >= expected.size(); },
                               milliseconds(10000)))
      << caller.Output();
  EXPECT_EQ(caller.Output().substr(0, expected.size()), expected);
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM2:19200,N,8,1."));
  EXPECT_TRUE(door->WaitForText("Active at 2,400 on Node 1")) << "the sysop sees it too";

  // The line runs at the door file's port speed, watched by the program itself.
  const int slave = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  EXPECT_EQ(ReadExactLineSpeed(slave), 19200);
  EXPECT_NE(mode.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(mode.c_cflag & HUPCL, 0u);
  close(slave);

  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramLine, ConsoleCallerSendsNothingToTheLine) {
  DoorDirectory dir;
  dir.WriteDoorFile(0, 0, 0);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartDoor(dir, "3", caller.EnvFor(3));
  ASSERT_NE(door, nullptr);
  // The port is opened all the same, with the command line's port number.
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM3:0,N,8,1."));
  EXPECT_TRUE(door->WaitForText("Active at CONSOLE on Node 1"));
  EXPECT_TRUE(door->WaitForText("Welcome Ada Lovelace to Championship KERBLO! (1.00)"));
  caller.ReadFor(milliseconds(300));
  EXPECT_EQ(caller.Output(), "");
  door->Type("Q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_EQ(caller.Output(), "");
}

TEST(ProgramLine, LineThatCannotBeOpenedEndsWith255) {
  for (const char* line : {"/nonexistent/ttyS7", "fd:97", "fd:one"}) {
    DoorDirectory dir;
    dir.WriteDoorFile(1, 2400, 2400);
    auto door = StartDoor(dir, "1", {"KERBLO_COM1", line});
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->WaitForExit(), ExitedWith(255)) << line;
    EXPECT_TRUE(door->Screen().Contains("KERBLO: Unable to open port COM1:2400,N,8,1.")) << line;
    EXPECT_FALSE(door->Screen().Contains("Active at")) << line;
  }
}

// A loopback port nobody listens on (it was listened on a moment ago).
std::string ClosedPort() {
  const testing::LoopbackListener gone;
  return std::to_string(gone.Port());
}

TEST(ProgramLine, TheSysopIsToldWhyTheLineCouldNotBeOpened) {
  constexpr int kLineFd = 7;
  const std::string closed_port = ClosedPort();
  struct Case {
    std::string line;    // KERBLO_COM1, or "DOOR32.SYS <kind>": the line from the door file
    int socket;          // 0 none, 1 listening, 2 not connected, left open as kLineFd
    std::string reason;  // the sysop's line below the port line
  } cases[] = {
      {"/nonexistent/ttyS7", 0, "KERBLO: /nonexistent/ttyS7: No such file or directory."},
      {"fd:97", 0, "KERBLO: descriptor 97 is not open."},
      {"fd:one", 0, "KERBLO: \"fd:one\" is not a line name."},
      {"fd:7", 1, "KERBLO: descriptor 7 is a listening socket."},
      {"telnet:7", 1, "KERBLO: descriptor 7 is a listening socket."},
      {"fd:7", 2, "KERBLO: descriptor 7 is a socket that is not connected."},
      {"DOOR32.SYS 1", 1, "KERBLO: descriptor 7 is a listening socket."},
      {"DOOR32.SYS 2", 1, "KERBLO: descriptor 7 is a listening socket."},
      {"tcp:127.0.0.1:" + closed_port, 0,
       "KERBLO: connection to 127.0.0.1:" + closed_port + " refused."},
  };
  for (const Case& c : cases) {
    DoorDirectory dir;
    dir.WriteDoorFile(1, 2400, 2400);
    const testing::ScratchDir& scratch = dir.Scratch();
    const bool from_door32 = c.line.starts_with("DOOR32.SYS");
    if (from_door32) {
      const std::string kind = c.line.substr(11);
      scratch.Put("DOOR32.SYS", kind + "\n7\n2400\nBBS\n1\nAda Lovelace\n\n50\n30\n1\n1\n");
    }
    // The board's socket: listening on a loopback port, or never connected.
    const testing::LoopbackListener listener;
    const int unconnected = c.socket == 2 ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const int fd = c.socket == 1 ? listener.Fd() : unconnected;
    if (c.socket != 0) {
      ASSERT_GE(fd, 0) << c.line;
    }
    testing::KerbloStreams run;
    if (fd >= 0) run.inherit = {{kLineFd, fd}};
    auto door =
        testing::StartKerblo({from_door32 ? "DOOR32.SYS" : "DOOR.SYS", "1"}, dir.Path(),
                             {{"KERBLO_COM1", from_door32 ? "/nonexistent/ttyS9" : c.line}}, run);
    if (unconnected >= 0) close(unconnected);
    ASSERT_NE(door, nullptr) << c.line;
    EXPECT_EQ(door->WaitForExit(), ExitedWith(255)) << c.line;
    const int port_row = door->Screen().FindRow("KERBLO: Unable to open port COM1:2400,N,8,1.");
    ASSERT_GT(port_row, 0) << c.line << "\n" << door->Screen().Text();
    EXPECT_EQ(door->Screen().RowText(port_row + 1).substr(0, c.reason.size()), c.reason)
        << c.line << "\n"
        << door->Screen().Text();
    EXPECT_FALSE(door->Screen().Contains("Active at")) << c.line;
    EXPECT_FALSE(testing::FileExists(scratch.File("KERBLO.DAT"))) << c.line << ": nobody came";
  }
}

TEST(ProgramLine, CallerOnASocketLeftOpenAsADescriptor) {
  DoorDirectory dir;
  dir.WriteDoorFile(1, 2400, 2400);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fcntl(pair[1], F_SETFD, FD_CLOEXEC);  // only the door's end is inherited
  auto door = StartDoor(dir, "1", {"KERBLO_COM1", "fd:" + std::to_string(pair[0])});
  close(pair[0]);
  ASSERT_NE(door, nullptr);

  const std::string expected = ExpectedStartUp("2,400");
  const std::string got = ReadSocket(pair[1], expected.size(), milliseconds(10000));
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM1:2400,N,8,1."));

  close(pair[1]);  // the BBS drops the connection
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramLine, CallerOnTheStandardDescriptorsGetsOnlyTheDoorsOutput) {
  DoorDirectory dir;
  dir.WriteDoorFile(1, 2400, 2400);
  testing::CapturedStream err;  // what the BBS does with standard error: shows it, often
  testing::ScratchDir logs;
  const std::string log = logs.File("kerblo.log");
  auto door = testing::StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                                   {{"KERBLO_COM1", "stdio"}, {"KERBLO_SYSOP_LOG", log}},
                                   {.stderr_fd = err.WriteFd()});
  err.CloseWriter();
  ASSERT_NE(door, nullptr);
  const std::string expected = ExpectedStartUp("2,400");
  ASSERT_TRUE(door->WaitUntil([&] { return door->Output().size() >= expected.size(); },
                              milliseconds(10000)))
      << door->Output();
  // No sysop text, no local copy: the caller's stream is the door's output alone.
  EXPECT_EQ(door->Output().substr(0, expected.size()), expected);
  door->SendSignal(SIGHUP);
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  // The sysop's lines went to the sysop's log, with the node; standard error,
  // which a board may show the caller, got nothing.
  EXPECT_EQ(err.ReadAll(), "");
  EXPECT_EQ(testing::SysopLogText(log),
            testing::AsSysopLog(std::string(testing::kVersionLines) +
                                    "KERBLO: Comport opened at COM1:2400,N,8,1.\n",
                                "node 1: "));
}

// --- The caller lost while the door waits at its main menu ---------------------

constexpr milliseconds kNoticeTime(1000);

// The leaving path for a lost carrier ran: its line is on the sysop's screen.
void ExpectLeftForLostCarrier(PtySession& door) {
  EXPECT_TRUE(door.Screen().Contains("Returning you back to the BBS...")) << door.Screen().Text();
  EXPECT_FALSE(door.Screen().Contains("[2 minute inactivity]"));
}

TEST(ProgramHangUp, CallerClosingThePtyEndsTheVisitWithinASecond) {
  DoorDirectory dir;
  dir.WriteDoorFile(1, 2400, 2400);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartDoor(dir, "1", caller.EnvFor(1));
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt));
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(kNoticeTime), ExitedWith(0));
  ExpectLeftForLostCarrier(*door);
}

TEST(ProgramHangUp, SocketClosedByTheBbsEndsTheVisitWithinASecond) {
  DoorDirectory dir;
  dir.WriteDoorFile(1, 2400, 2400);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fcntl(pair[1], F_SETFD, FD_CLOEXEC);
  auto door = StartDoor(dir, "1", {"KERBLO_COM1", "fd:" + std::to_string(pair[0])});
  close(pair[0]);
  ASSERT_NE(door, nullptr);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(10000);
  while (got.find(kMainMenuPrompt) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    got += ReadSocket(pair[1], got.size() + 1, milliseconds(100));
  }
  ASSERT_NE(got.find(kMainMenuPrompt), std::string::npos) << got;
  close(pair[1]);
  EXPECT_EQ(door->WaitForExit(kNoticeTime), ExitedWith(0));
  ExpectLeftForLostCarrier(*door);
}

// Short visits, several nodes at once, each caller hanging up the moment the
// main menu has come: the hang-up lands wherever the door's wait happens to be,
// and every visit must end within a second of it.
TEST(ProgramHangUp, ManyShortVisitsHungUpAtTheMenuEachEndWithinASecond) {
  constexpr int kNodes = 4;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    DoorDirectory dirs[kNodes];
    std::vector<std::unique_ptr<testing::SocketCaller>> callers;
    std::unique_ptr<PtySession> doors[kNodes];
    for (int node = 0; node < kNodes; ++node) {
      callers.push_back(std::make_unique<testing::SocketCaller>(testing::SocketCaller::Options{}));
      ASSERT_TRUE(callers[node]->Ok());
      dirs[node].WriteDoorFile(1, 2400, 2400);
      doors[node] = StartDoor(dirs[node], "1", callers[node]->EnvFor(1));
      callers[node]->ReleaseDoorEnd();
      ASSERT_NE(doors[node], nullptr);
    }
    std::chrono::steady_clock::time_point hung_up[kNodes];
    bool waiting[kNodes];
    std::fill(std::begin(waiting), std::end(waiting), true);
    const auto give_up = std::chrono::steady_clock::now() + milliseconds(20000);
    for (int left = kNodes; left > 0;) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "a door never reached its menu";
      testing::PumpPtys(2);
      for (int node = 0; node < kNodes; ++node) {
        const auto at_menu = callers[node]->Output().find(kMainMenuPrompt);
        if (waiting[node] && at_menu != std::string::npos) {
          callers[node]->HangUp();
          hung_up[node] = std::chrono::steady_clock::now();
          waiting[node] = false;
          --left;
        }
      }
    }
    for (int node = 0; node < kNodes; ++node) {
      const auto left = kNoticeTime - (std::chrono::steady_clock::now() - hung_up[node]);
      const auto budget = std::max(milliseconds(1), std::chrono::ceil<milliseconds>(left));
      EXPECT_EQ(doors[node]->WaitForExit(budget), ExitedWith(0))
          << "round " << round << ", node " << node << " outlived its hang-up by a second";
      ExpectLeftForLostCarrier(*doors[node]);
    }
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ProgramHangUp, HangUpSignalOnTheStandardDescriptorsEndsTheVisitWithinASecond) {
  DoorDirectory dir;
  dir.WriteDoorFile(1, 2400, 2400);
  auto door = StartDoor(dir, "1", {"KERBLO_COM1", "stdio"});
  ASSERT_NE(door, nullptr);
  // The prompt's colour is the menu's last byte: the signal comes once it is out.
  ASSERT_TRUE(door->WaitForOutput(std::string(kMainMenuPrompt) + ansi::Color(9)));
  door->SendSignal(SIGHUP);
  EXPECT_EQ(door->WaitForExit(kNoticeTime), ExitedWith(0));
  // A hang-up is the line gone: nothing more is sent after the prompt's colour.
  const std::string& out = door->Output();
  EXPECT_EQ(out.substr(out.rfind(kMainMenuPrompt) + std::string(kMainMenuPrompt).size()),
            ansi::Color(9));
}

}  // namespace
}  // namespace kerblo
