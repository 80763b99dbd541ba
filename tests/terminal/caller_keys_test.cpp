// The caller's keys between the receive ring and the prompts: DEL is
// Backspace, escape sequences vanish whole, and a lone ESC settles after the
// same short wait as on the local keyboard.
#include "terminal/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace kerblo {
namespace {

struct CallerKeysRig {
  std::int64_t now = 5000;
  testing::FakeLine line;
  CallerKeyLine keys{line, [this] { return now; }};

  // Every key whole now, in order.
  std::string TakeAll() {
    std::string got;
    std::uint8_t key = 0;
    while (keys.ByteWaiting() && keys.ReadRemoteByte(key)) got += static_cast<char>(key);
    return got;
  }
};

TEST(CallerKeyLine, DeleteIsBackspaceAndSequencesNeverReachAPrompt) {
  CallerKeysRig rig;
  // Up, F1, Left, F8 and Page Down around the keys of a card field.
  rig.line.Type("\x1b[AR\x1bOP5\x7f\x1b[D6\x1b[19~\x1b[6~\r");
  EXPECT_EQ(rig.TakeAll(), "R5\b6\r");
  EXPECT_TRUE(rig.line.typed.empty());
}

TEST(CallerKeyLine, ALoneEscapeWaitsItsTimeThenIsTheEscapeKey) {
  CallerKeysRig rig;
  EXPECT_EQ(rig.keys.MsUntilDue(), -1);
  rig.line.Type("\x1b");
  EXPECT_FALSE(rig.keys.ByteWaiting());
  EXPECT_EQ(rig.keys.MsUntilDue(), kLoneEscapeMs) << "the wait must wake to settle it";
  rig.now += kLoneEscapeMs - 1;
  EXPECT_FALSE(rig.keys.ByteWaiting());
  rig.now += 1;
  EXPECT_EQ(rig.TakeAll(), "\x1b");
  EXPECT_EQ(rig.keys.MsUntilDue(), -1);
}

TEST(CallerKeyLine, TheRestOfASequenceSplitFromItsEscapeStillJoinsIt) {
  CallerKeysRig rig;
  rig.line.Type("\x1b");
  EXPECT_FALSE(rig.keys.ByteWaiting());
  // The rest came in the next piece and waited in the ring while the door drew
  // the table: it is part of the sequence, not letters.
  rig.line.Type("[A");
  rig.now += 10 * kLoneEscapeMs;
  EXPECT_EQ(rig.TakeAll(), "");
  rig.line.Type("d");
  EXPECT_EQ(rig.TakeAll(), "d");
}

TEST(CallerKeyLine, ASequenceCutOffIsDroppedAndWhatFollowsIsKeys) {
  CallerKeysRig rig;
  rig.line.Type("\x1b[1");
  EXPECT_FALSE(rig.keys.ByteWaiting());
  rig.now += kLoneEscapeMs;
  EXPECT_FALSE(rig.keys.ByteWaiting()) << "half a sequence is no key";
  rig.line.Type("~a");
  EXPECT_EQ(rig.TakeAll(), "~a");
}

TEST(CallerKeyLine, TakesFromTheRingOnlyWhatTheNextKeyNeeds) {
  // Bytes not yet asked for stay in the ring, where the driver's flow control
  // counts them.
  CallerKeysRig rig;
  rig.line.Type("ab\x1b[Bc");
  std::uint8_t key = 0;
  ASSERT_TRUE(rig.keys.ReadRemoteByte(key));
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(rig.line.typed.size(), 5u);
  ASSERT_TRUE(rig.keys.ReadRemoteByte(key));
  EXPECT_EQ(key, 'b');
  ASSERT_TRUE(rig.keys.ReadRemoteByte(key));
  EXPECT_EQ(key, 'c');
  EXPECT_FALSE(rig.keys.ReadRemoteByte(key));
  EXPECT_EQ(key, 0);
}

TEST(CallerKeyLine, OutputAndCarrierPassThrough) {
  CallerKeysRig rig;
  rig.keys.Send("\x1b[2J\x7f");
  EXPECT_EQ(rig.line.sent, "\x1b[2J\x7f");
  EXPECT_TRUE(rig.keys.CarrierPresent());
  rig.line.carrier = false;
  EXPECT_FALSE(rig.keys.CarrierPresent());
}

}  // namespace
}  // namespace kerblo
