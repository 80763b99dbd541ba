// The door as the server's visits start it (or become it): its line on
// descriptor 3 wherever the line was, /dev/null on the standard three, no
// other descriptor, the game directory and the launch's environment; and a
// door that cannot be started said so at once.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/descriptors.h"
#include "platform/door_child.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;

// The door's account of what it was given, written to its line: where it
// runs, its arguments, three variables, and each of descriptors 0 to 9 that is
// open with what it is.
constexpr const char* kDoorScript =
    "#!/bin/sh\n"
    "say() { echo \"$*\" >&3; }\n"
    "say \"dir $(pwd)\"\n"
    "say \"args $*\"\n"
    "say \"env ${KEEP_ME-unset} ${DROP_ME-unset} ${SET_ME-unset}\"\n"
    "for fd in 0 1 2 3 4 5 6 7 8 9; do\n"
    "  if [ -e /proc/$$/fd/$fd ]; then\n"
    "    case $(readlink /proc/$$/fd/$fd) in\n"
    "      /dev/null) say \"fd $fd null\" ;;\n"
    "      socket:*) say \"fd $fd socket\" ;;\n"
    "      *) say \"fd $fd other\" ;;\n"
    "    esac\n"
    "  fi\n"
    "done\n";

// The account a door started from this test must give.
std::string ExpectedAccount(const std::string& dir) {
  return "dir " + dir +
         "\n"
         "args DOOR32.SYS 1\n"
         "env kept unset new\n"
         "fd 0 null\nfd 1 null\nfd 2 null\nfd 3 socket\n";
}

// Everything the door writes to its end of the pair, until it closes it.
std::string ReadAll(int fd) {
  std::string text;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0) return text + "[no end of file within 10 s]";
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

class DoorStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Put("door", kDoorScript);
    fs::permissions(scratch_.File("door"), fs::perms::owner_all);
    fs::create_directory(scratch_.File("game"));
    setenv("KEEP_ME", "kept", 1);
    setenv("DROP_ME", "dropped", 1);
    unsetenv("SET_ME");
    // A descriptor this process leaves open across exec: the door must not get it.
    // The door's account looks at 0 to 9 only.
    const int opened = open("/dev/zero", O_RDONLY);
    ASSERT_GE(opened, 0);
    leak_ = fcntl(opened, F_DUPFD, 4);
    close(opened);
    ASSERT_GE(leak_, 4);
    ASSERT_LT(leak_, 10);
  }
  void TearDown() override {
    unsetenv("KEEP_ME");
    unsetenv("DROP_ME");
    close(leak_);
  }

  DoorLaunch Launch(int line_fd) const {
    DoorLaunch launch;
    launch.program = scratch_.File("door");
    launch.arguments = {"DOOR32.SYS", "1"};
    launch.directory = scratch_.File("game");
    launch.line_fd = line_fd;
    launch.set_env = {{"SET_ME", "new"}};
    launch.unset_env = {"DROP_ME"};
    return launch;
  }

  testing::ScratchDir scratch_;
  int leak_ = -1;
};

// Puts the door's end of a socket pair on the descriptor number wanted (-1:
// where socketpair put it) for as long as it lives, the number's own
// descriptor kept aside and put back at the end.
class LineOn {
 public:
  explicit LineOn(int wanted) {
    const auto pair = MakeSocketPair();
    if (!pair) return;
    mine_ = pair->first;
    line_ = pair->second;
    if (wanted < 0) return;
    saved_ = fcntl(wanted, F_DUPFD_CLOEXEC, 20);
    if (dup2(line_, wanted) != wanted) return;
    close(line_);
    line_ = wanted;
  }
  ~LineOn() {
    if (saved_ >= 0) {
      dup2(saved_, line_);
      close(saved_);
    } else if (line_ >= 0) {
      close(line_);
    }
    if (mine_ >= 0) close(mine_);
  }
  LineOn(const LineOn&) = delete;
  LineOn& operator=(const LineOn&) = delete;
  int Line() const { return line_; }
  // What the door wrote, once this process's copy of its line is closed.
  std::string Account() {
    if (saved_ >= 0) {
      dup2(saved_, line_);
      close(saved_);
      saved_ = -1;
    } else {
      close(line_);
    }
    line_ = -1;
    return ReadAll(mine_);
  }

 private:
  int mine_ = -1;
  int line_ = -1;
  int saved_ = -1;
};

TEST_F(DoorStartTest, SpawnedDoorGetsOnlyItsLineWhereverTheLineWas) {
  // 3 is where the door wants it already; 0 would be taken by /dev/null first.
  for (const int wanted : {-1, 3, 0}) {
    LineOn line(wanted);
    ASSERT_GE(line.Line(), 0);
    const pid_t door = SpawnDoor(Launch(line.Line()));
    ASSERT_GT(door, 0) << wanted;
    const std::string account = line.Account();
    const ChildEnd end = WaitChild(door);
    EXPECT_EQ(account, ExpectedAccount(scratch_.File("game"))) << "line on " << wanted;
    EXPECT_EQ(end.exit_code, 0) << wanted;
  }
}

TEST_F(DoorStartTest, ExecutedDoorGetsTheSame) {
  for (const int wanted : {-1, 3}) {
    LineOn line(wanted);
    ASSERT_GE(line.Line(), 0);
    const DoorLaunch launch = Launch(line.Line());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExecDoor(launch);
      _exit(127);
    }
    const std::string account = line.Account();
    const ChildEnd end = WaitChild(child);
    EXPECT_EQ(account, ExpectedAccount(scratch_.File("game"))) << "line on " << wanted;
    EXPECT_EQ(end.exit_code, 0) << wanted;
  }
}

TEST_F(DoorStartTest, ADoorThatCannotStartIsNoProcess) {
  LineOn line(-1);
  DoorLaunch missing = Launch(line.Line());
  missing.program = scratch_.File("no-such-door");
  DoorLaunch nowhere = Launch(line.Line());
  nowhere.directory = scratch_.File("no-such-game");
  DoorLaunch no_line = Launch(-1);
  for (const DoorLaunch* launch : {&missing, &nowhere, &no_line}) {
    EXPECT_EQ(SpawnDoor(*launch), -1) << launch->program << " in " << launch->directory;
  }
  // Nothing was started, so nothing wrote to the line.
  EXPECT_EQ(line.Account(), "");
}

// A visit whose door cannot be exec'd still has its descriptors (its status
// line among them) to report that on.
TEST_F(DoorStartTest, AnExecThatFailsLeavesTheDescriptorsOpen) {
  LineOn line(-1);
  DoorLaunch missing = Launch(line.Line());
  missing.program = scratch_.File("no-such-door");
  const int kept = leak_;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExecDoor(missing);
    _exit(fcntl(kept, F_GETFD) >= 0 ? 0 : 1);
  }
  EXPECT_EQ(WaitChild(child).exit_code, 0);
}

// Waits until child has ended, leaving it to be reaped.
void AwaitEnd(pid_t child) {
  siginfo_t info{};
  int got = 0;
  do {
    got = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  } while (got != 0 && errno == EINTR);
}

// A child's end reads the same whichever call reaps it, a relay's door among
// them: the exit code of one that exited, the signal of one that was ended.
// Reaping one child by its pid leaves the others to be reaped, and no pid
// reaps none.
TEST(ChildEnd, AnExitAndASignalReadAlikeWhateverReapsThem) {
  const pid_t exits = fork();
  ASSERT_GE(exits, 0);
  if (exits == 0) _exit(7);
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    for (;;) pause();
  }
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  AwaitEnd(exits);
  AwaitEnd(killed);

  EXPECT_EQ(ReapChild(0), std::nullopt);
  EXPECT_EQ(ReapChild(-1), std::nullopt);
  const std::optional<ChildEnd> signalled = ReapChild(killed);
  ASSERT_TRUE(signalled.has_value());
  EXPECT_EQ(signalled->pid, killed);
  EXPECT_EQ(signalled->exit_code, -1);
  EXPECT_EQ(signalled->signal, SIGKILL);
  EXPECT_EQ(ReapChild(killed), std::nullopt);

  DoorProcess door(exits);
  const std::optional<ChildEnd> exited = door.TryReap();
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(exited->pid, exits);
  EXPECT_EQ(exited->exit_code, 7);
  EXPECT_EQ(exited->signal, 0);
  EXPECT_EQ(DoorExitCode(signalled->exit_code, signalled->signal), 128 + SIGKILL);
  EXPECT_EQ(DoorExitCode(exited->exit_code, exited->signal), 7);
}

}  // namespace
}  // namespace kerblo
