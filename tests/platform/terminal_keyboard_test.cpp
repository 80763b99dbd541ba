// Local keys read through a pipe: function keys become 0 and their PC scan
// code, other sequences vanish, a lone ESC is the ESC key once its time is up.
#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kerblo {
namespace {

// A keyboard on the reading end of a pipe, with a clock the test moves.
class PipeKeyboard {
 public:
  PipeKeyboard() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    // The clock captures this, so the object must stay where it was built. Time stands still until
    // a test changes now_ms.
    keyboard_ = std::make_unique<TerminalKeyboard>(fds_[0], [this] { return now_ms; });
  }
  ~PipeKeyboard() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    ::close(fds_[1]);
    // Keeps the destructor from closing the same number a second time.
    fds_[1] = -1;
  }
  // Every key waiting now.
  std::vector<int> Keys() {
    // A function key adds two entries, since its 0 and its scan code come from separate ReadKey
    // calls.
    std::vector<int> keys;
    while (keyboard_->KeyPressed()) keys.push_back(keyboard_->ReadKey());
    return keys;
  }
  TerminalKeyboard& Keyboard() { return *keyboard_; }
  std::int64_t now_ms = 1000;

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

TEST(TerminalKeyboard, DecodesFunctionKeysAndSwallowsOtherSequences) {
  // The number after the semicolon is the modifier: 2, 3 and 5 are Shift, Alt and Ctrl, which move
  // F8 from 66 to 91, 111 and 101. The VT numbers have gaps, as F5 is 15 but F6 is 17. The x and !
  // behind the swallowed sequences show that no more than the sequence is lost.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"ordinary keys", "aZ1 \r", {'a', 'Z', '1', ' ', 13}},
      {"F8 as VT sends it", "\x1b[19~", {0, 66}},
      {"F1-F4 as xterm sends them", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1-F5 in VT form",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"Shift, Ctrl and Alt with F8", "\x1b[19;2~\x1b[19;5~\x1b[19;3~", {0, 91, 0, 101, 0, 111}},
      {"Shift-F1 as xterm sends it", "\x1b[1;2P", {0, 84}},
      {"arrows and Delete are swallowed", "\x1b[A\x1b[D\x1b[3~x", {'x'}},
      {"a mouse report is swallowed", "\x1b[<0;10;5M!", {'!'}},
      {"Backspace sends DEL: the PC's 8", "\x7f", {8}},
      {"ESC then a letter: both keys", "\x1bq", {27, 'q'}},
  };
  for (const auto& c : cases) {
    // A new keyboard for each case, so that no unfinished sequence or clock reading carries over.
    PipeKeyboard pipe;
    pipe.Type(c.bytes);
    EXPECT_EQ(pipe.Keys(), c.keys) << c.what;
  }
}

TEST(TerminalKeyboard, LoneEscapeBecomesAKeyAfterItsTimeout) {
  PipeKeyboard pipe;
  pipe.Type("\x1b");
  // The ESC has been read but may still begin a sequence, so it is held back and the whole timeout
  // remains.
  EXPECT_FALSE(pipe.Keyboard().KeyPressed());
  EXPECT_EQ(pipe.Keyboard().MsUntilDue(), kLoneEscapeMs);
  // One millisecond short still holds the key; reaching the limit exactly releases it.
  pipe.now_ms += kLoneEscapeMs - 1;
  EXPECT_FALSE(pipe.Keyboard().KeyPressed());
  pipe.now_ms += 1;
  EXPECT_EQ(pipe.Keys(), std::vector<int>{27});
  EXPECT_EQ(pipe.Keyboard().MsUntilDue(), -1);
}

TEST(TerminalKeyboard, SequenceSplitAcrossReadsStillDecodes) {
  PipeKeyboard pipe;
  // The first look takes in the unfinished piece, which must survive until 9~ completes it as ESC
  // [19~, the F8 sequence.
  pipe.Type("\x1b[1");
  EXPECT_TRUE(pipe.Keys().empty());
  pipe.now_ms += 5;
  pipe.Type("9~");
  EXPECT_EQ(pipe.Keys(), (std::vector<int>{0, 66}));
}

TEST(TerminalKeyboard, HalfASequenceIsDroppedWhenNothingFollows) {
  PipeKeyboard pipe;
  pipe.Type("\x1b[1");
  EXPECT_TRUE(pipe.Keys().empty());
  pipe.now_ms += kLoneEscapeMs;
  // Unlike a lone ESC, a sequence already begun gives no key at all, neither 27 nor its [ and 1.
  // The k typed next arrives whole only if the decoder has returned to its start.
  EXPECT_TRUE(pipe.Keys().empty());
  pipe.Type("k");
  EXPECT_EQ(pipe.Keys(), std::vector<int>{'k'});
}

TEST(TerminalKeyboard, EndOfInputStopsPolling) {
  PipeKeyboard pipe;
  pipe.Type("y");
  pipe.CloseWriter();
  // The byte written before the close still counts; the end is met only by the look that follows
  // it.
  EXPECT_EQ(pipe.Keys(), std::vector<int>{'y'});
  EXPECT_FALSE(pipe.Keyboard().KeyPressed());
  // poll skips a negative descriptor. A closed pipe left in the set would end each poll at once.
  EXPECT_EQ(pipe.Keyboard().PollFd(), -1);
  EXPECT_TRUE(pipe.Keyboard().Gone());
}

TEST(TerminalKeyboard, TheFirstWaitAfterTheEndDoesNotSleepAndLaterOnesMay) {
  // The end found by a look after the watchdog's: the wait that follows must
  // come back at once, or it would sleep to its deadline unwoken.
  PipeKeyboard pipe;
  EXPECT_EQ(pipe.Keyboard().MsUntilDue(), -1);
  EXPECT_FALSE(pipe.Keyboard().Gone());
  pipe.CloseWriter();
  EXPECT_FALSE(pipe.Keyboard().KeyPressed());
  // Asking changes the answer: the end is reported as 0 once, then as -1, so a second call before
  // the wait would use up the wake.
  EXPECT_EQ(pipe.Keyboard().MsUntilDue(), 0);
  EXPECT_EQ(pipe.Keyboard().MsUntilDue(), -1);
  EXPECT_TRUE(pipe.Keyboard().Gone());
}

TEST(TerminalKeyboard, ATerminalThatHangsUpIsGone) {
  // O_NOCTTY, here and on the slave, keeps the pty from becoming the test's controlling terminal,
  // whose hang-up would send SIGHUP.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  TerminalKeyboard keyboard(slave);
  EXPECT_FALSE(keyboard.Gone()) << "a terminal that is there, with nothing typed";
  ::close(master);  // the window closed
  // No KeyPressed call comes before this, so Gone has to find the hang-up by itself.
  EXPECT_TRUE(keyboard.Gone());
  EXPECT_EQ(keyboard.PollFd(), -1);
  ::close(slave);
}

}  // namespace
}  // namespace kerblo
