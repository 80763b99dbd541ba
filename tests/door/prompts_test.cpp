// The pause, the bracketed line input and the yes/no question, as the caller
// sees them on the line.
#include "door/prompts.h"

#include <gtest/gtest.h>

#include "support/door_rig.h"

namespace kerblo {
namespace {

using testing::DoorRig;

// The expected output is spelled out byte for byte from these colour sequences, so a prompt that
// sends its colours in another order fails.
const std::string kWhite = "\x1b[1;37m";
const std::string kGrey = "\x1b[0;37m";
const std::string kBlue = "\x1b[1;34m";

TEST(ReadLine, StopsAtMaxLenAndUpperCases) {
  DoorRig rig;
  rig.line.Type("abc\r");
  EXPECT_EQ(ReadLine(rig.door, 2, false), "AB");
  // The field is drawn as two blanks in brackets, then three backspaces step back over "]" and
  // both blanks to the first cell. The "c" beyond the limit of 2 is neither stored nor echoed.
  EXPECT_EQ(rig.TakeSent(), kWhite + "[  ]\b\b\b" + kGrey + "AB\n\r");
}

TEST(ReadLine, BackspaceEditsAndDoesNothingOnAnEmptyField) {
  DoorRig rig;
  rig.line.Type("\bR\b\bG5\r");
  EXPECT_EQ(ReadLine(rig.door, 2, false), "G5");
  // Only the backspace after "R" erases something and sends "\b \b"; the first one and the third
  // meet an empty field and send nothing.
  EXPECT_EQ(rig.TakeSent(), kWhite + "[  ]\b\b\b" + kGrey + "R\b \bG5\n\r");
}

TEST(ReadLine, MaskedEchoesX) {
  DoorRig rig;
  rig.line.Type("7\r");
  EXPECT_EQ(ReadLine(rig.door, 4, true), "7");
  EXPECT_NE(rig.TakeSent().find("X\n\r"), std::string::npos);
}

TEST(ReadLine, IgnoresCharactersOutsideTheField) {
  DoorRig rig;
  // The literal is split because a hex escape takes every hex digit that follows: "\x01a" would be
  // one character, not 0x01 and "a".
  rig.line.Type(
      "{\x7f\xc8\x01"
      "a\r");
  EXPECT_EQ(ReadLine(rig.door, 2, false), "A");
}

TEST(ReadLine, ReturnsWhatWasTypedWhenTheCallerFallsSilent) {
  DoorRig rig;
  rig.info.SecondsLeft = 6000;
  rig.clock.step_ms = 1000;
  rig.line.Type("W");
  EXPECT_EQ(ReadLine(rig.door, 2, false), "W");
  EXPECT_TRUE(rig.state.LeaveNow);
  // The 7 skips the drawn field, "[  ]" plus three backspaces.
  EXPECT_EQ(rig.TakeSent().substr(kWhite.size() + 7 + kGrey.size()), "W\n\r");
  // Once the caller must leave, nothing more is written.
  EXPECT_EQ(ReadLine(rig.door, 2, false), "");
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(PauseForKey, DiscardsTypeAheadThenWaitsForANewKey) {
  DoorRig rig;
  rig.line.Type("abc");
  rig.keyboard.Press("d");
  int waits_before_key = 0;
  rig.clock.on_wait = [&] {
    // Had "abc" or "d" survived, the pause would have ended before the third wait.
    if (++waits_before_key == 3) rig.line.Type("z");
  };
  PauseForKey(rig.door);
  EXPECT_EQ(waits_before_key, 3);
  EXPECT_TRUE(rig.line.typed.empty());
  EXPECT_EQ(rig.TakeSent(), kBlue + "[Pause]" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
}

TEST(PauseForKey, ErasesItselfEvenWhenTheWaitEndsForLeaving) {
  DoorRig rig;
  rig.info.SecondsLeft = 6000;
  rig.clock.step_ms = 1000;
  PauseForKey(rig.door);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.TakeSent(), kBlue + "[Pause]" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
  PauseForKey(rig.door);
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(AskYesNo, WaitsForYOrN) {
  DoorRig rig;
  rig.line.Type("xy");
  EXPECT_TRUE(AskYesNo(rig.door));
  EXPECT_EQ(rig.TakeSent(), kWhite + "(Yes/No) Yes!\n\r");
  rig.line.Type("n");
  EXPECT_FALSE(AskYesNo(rig.door));
  EXPECT_EQ(rig.TakeSent(), kWhite + "(Yes/No) No!\n\r");
}

TEST(AskYesNo, AnswersYesWhenTheCallerMustLeave) {
  DoorRig rig;
  rig.state.LeaveNow = true;
  EXPECT_TRUE(AskYesNo(rig.door));
  // No "Yes!" is echoed here, so a true result doesn't prove that the caller answered.
  EXPECT_EQ(rig.TakeSent(), kWhite + "(Yes/No)");
  DoorRig silent;
  silent.info.SecondsLeft = 6000;
  silent.clock.step_ms = 1000;
  EXPECT_TRUE(AskYesNo(silent.door));
  EXPECT_EQ(silent.state.ExitReason, ExitReasonCode::kInactivity);
}

}  // namespace
}  // namespace kerblo
