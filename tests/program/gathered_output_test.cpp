// The built kerblo hands the caller a screen at a time: a visit to the main menu
// and back out is a handful of writes on the line, counted on a socket that
// keeps every write apart, and a key typed while the door writes is echoed at
// once all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The caller's end of a packet socket pair: each read is one write of the door's.
class PacketCaller {
 public:
  PacketCaller() {
    ok_ = socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair_) == 0;
    if (ok_) fcntl(pair_[1], F_SETFD, FD_CLOEXEC);  // only the door's end is inherited
  }
  ~PacketCaller() {
    CloseDoorEnd();
    if (pair_[1] >= 0) close(pair_[1]);
  }
  bool Ok() const { return ok_; }
  std::pair<std::string, std::string> EnvFor(int port) const {
    return {"KERBLO_COM" + std::to_string(port), "fd:" + std::to_string(pair_[0])};
  }
  void CloseDoorEnd() {
    if (pair_[0] >= 0) close(pair_[0]);
    pair_[0] = -1;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(send(pair_[1], keys.data(), keys.size(), 0), static_cast<ssize_t>(keys.size()));
  }
  // Reads the door's writes until one ends with text (or the door closes the
  // line, when text is empty); false on timeout.
  bool ReadUntil(const std::string& text, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      PumpPtys(0);
      pollfd in{pair_[1], POLLIN, 0};
      if (poll(&in, 1, 10) != 1) continue;
      std::vector<char> packet(1 << 17);
      const ssize_t got = recv(pair_[1], packet.data(), packet.size(), 0);
      if (got <= 0) return text.empty();
      writes.emplace_back(packet.data(), static_cast<std::size_t>(got));
      stream += writes.back();
      if (!text.empty() && stream.ends_with(text)) return true;
    }
    return false;
  }

  std::vector<std::string> writes;
  std::string stream;

 private:
  bool ok_ = false;
  int pair_[2] = {-1, -1};
};

TEST(ProgramGatheredOutput, AVisitToTheMainMenuAndBackOutIsAHandfulOfWrites) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  PacketCaller caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  caller.CloseDoorEnd();
  ASSERT_NE(door, nullptr);

  // The greeting and "Loading information..." in one write, the menu in another.
  const std::string prompt = std::string(kMainMenuPrompt) + "\x1b[1;34m";
  ASSERT_TRUE(caller.ReadUntil(prompt, milliseconds(10000))) << caller.stream;
  const std::size_t to_menu = caller.writes.size();
  EXPECT_LE(to_menu, 3u) << "writes up to the menu's prompt";
  EXPECT_NE(caller.stream.find("Active at"), std::string::npos);
  EXPECT_NE(caller.stream.find("Welcome"), std::string::npos);

  // Quit: the leaving lines, then the goodbye as the line is let go of.
  caller.Type("Q");
  ASSERT_TRUE(caller.ReadUntil("", milliseconds(10000))) << "the door let go of the line";
  EXPECT_LE(caller.writes.size() - to_menu, 3u) << "writes from Q to the end";
  EXPECT_NE(caller.stream.find("Quit"), std::string::npos);
  EXPECT_NE(caller.stream.find("has closed its table.  Come back soon!"), std::string::npos);
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramGatheredOutput, AKeyTypedWhileTheDoorWritesIsEchoedAtOnce) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt));

  // Up to the caller's first turn at the table, the hand as text.
  ScriptedPlayer player(caller, {.level = '1', .graphic_hand = false, .stop_at_own_turn = 1});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kStopped) << caller.Screen().Text();

  // P and a first letter typed together: the letter comes while the door is
  // still writing "Play" and the card's field, and is echoed in the field.
  const std::size_t asked_at = caller.Output().size();
  caller.Type("PR");
  ASSERT_TRUE(caller.WaitForOutput("Which card: ", seconds(10), asked_at));
  EXPECT_TRUE(caller.WaitForOutput("]\b\b\b\x1b[0;37mR", seconds(5), asked_at)) << caller.Output();
  // One more key, with nothing typed after it: its echo comes all the same.
  const std::size_t typed_at = caller.Output().size();
  caller.Type("5");
  EXPECT_TRUE(caller.WaitForOutput("5", seconds(5), typed_at));
  caller.Type("\b");
  EXPECT_TRUE(caller.WaitForOutput("\b \b", seconds(5), typed_at));

  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
