// The last moments of a visit with the caller on the door's own terminal
// (KERBLO_COM1=stdio on a pty): the terminal keeps its raw modes until the
// record and both bulletins are written, so that a quit key typed from the Q on
// cannot stop the door before its work is done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr char kQuitKey = '\x1c';  // ^\, which a terminal with ISIG turns into SIGQUIT

bool SignalKeysLive(int tty) {
  termios mode{};
  return tcgetattr(tty, &mode) == 0 && (mode.c_lflag & ISIG) != 0;
}

TEST(ProgramLeaving, QuitKeysTypedFromTheQOnDoNotStopTheLeavingSteps) {
  ScratchDir dir;
  DoorInfo caller = LauncherDefaults("Ada Lovelace");
  caller.PortText = "COM1:";
  caller.ConnectBps = caller.PortBps = 2400;
  dir.Put("DOOR.SYS", FormatDoorFile(caller));
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}});
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt));

  // The door's terminal, opened beside it to watch its modes.
  const std::string own_terminal = "/proc/" + std::to_string(door->Pid()) + "/fd/0";
  const int tty = open(own_terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0) << own_terminal;
  EXPECT_FALSE(SignalKeysLive(tty)) << "raw while the caller plays";

  door->Type("Q");
  bool seen_given_back = false;
  bool bulletins_when_given_back = false;
  std::optional<ExitStatus> status;
  const auto deadline = steady_clock::now() + milliseconds(20000);
  while (!status && steady_clock::now() < deadline) {
    door->Type(std::string(1, kQuitKey));
    if (!seen_given_back && SignalKeysLive(tty)) {
      seen_given_back = true;
      bulletins_when_given_back =
          FileExists(dir.File("KERBLO.ANS")) && FileExists(dir.File("KERBLO.BBS"));
    }
    status = door->WaitForExit(milliseconds(1));
  }
  EXPECT_EQ(status, ExitedWith(0));
  if (seen_given_back) {
    EXPECT_TRUE(bulletins_when_given_back) << "modes came back too early";
  }
  // In the end the terminal has its own modes again.
  termios mode{};
  ASSERT_EQ(tcgetattr(tty, &mode), 0);
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);
  close(tty);

  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].UserName, "Ada Lovelace");
  EXPECT_TRUE(BulletinsList(dir, stored));
}

}  // namespace
}  // namespace kerblo::testing
