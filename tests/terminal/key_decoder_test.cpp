// The key decoder on its own, told the time by the test: which bytes become
// which PC keys, and when a pending ESC settles.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerblo {
namespace {

// Feeds bytes one millisecond apart from start_ms, then settles anything
// pending long after, and returns every key in order.
std::vector<int> Decode(std::string_view bytes, std::int64_t start_ms = 1000) {
  KeyDecoder decoder;
  std::int64_t now = start_ms;
  // The clock moves on with each byte, so the bytes of a short sequence arrive well together and
  // are joined.
  for (const char byte : bytes) decoder.Feed(static_cast<std::uint8_t>(byte), now++);
  // Ten times the wait is far past the time of a pending ESC, so a lone one at the end comes out
  // as a key.
  decoder.Tick(now + 10 * kLoneEscapeMs);
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

TEST(KeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  // A function key arrives as two values, a 0 and then the PC's code: F1 is 59 and F8 is 66. For
  // F8, Shift, Ctrl and Alt move to other ranges, so Ctrl gives 101 and Alt 111. The modifier in
  // the sequence is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: 5 is Ctrl, and 7 is Alt with
  // Ctrl, where Alt wins. A typed NUL is a single 0 with no code after it.
  const struct {
    const char* what;
    // A string and not a plain pointer, so that a case can hold a zero byte.
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"plain keys pass through", "q1 \r\x08", {'q', '1', ' ', 13, 8}},
      {"DEL is the PC's backspace", "\x7f", {8}},
      {"NUL typed stays a NUL", std::string(1, '\0'), {0}},
      {"SS3 F1-F4", "\x1bOP\x1bOS", {0, 59, 0, 62}},
      {"VT F1 and F10", "\x1b[11~\x1b[21~", {0, 59, 0, 68}},
      {"VT F8", "\x1b[19~", {0, 66}},
      {"VT F11 and F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"Shift F1 (xterm 1;2P)", "\x1b[1;2P", {0, 84}},
      {"Ctrl F8 (19;5~)", "\x1b[19;5~", {0, 101}},
      {"Alt F8 (19;3~)", "\x1b[19;3~", {0, 111}},
      {"Alt wins over Ctrl (19;7~)", "\x1b[19;7~", {0, 111}},
      {"Shift F12 (24;2~)", "\x1b[24;2~", {0, 136}},
      {"Alt F11 (23;3~)", "\x1b[23;3~", {0, 139}},
      {"SS3 with a modifier: Ctrl F2", "\x1bO5Q", {0, 95}},
      {"cursor keys vanish", "\x1b[A\x1b[B\x1bOC", {}},
      {"an unknown tilde code vanishes", "\x1b[99~", {}},
      {"ESC then an ordinary key gives both", "\x1bx", {27, 'x'}},
      {"ESC ESC gives one ESC and waits on the second", "\x1b\x1b", {27, 27}},
      {"a control breaks a sequence off and counts", "\x1b[1\r", {13}},
      {"an overlong parameter run is swallowed whole",
       "\x1b[" + std::string(40, '1') + "~z",
       {'z'}},
      {"a lone ESC at the end settles as ESC", "a\x1b", {'a', 27}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, LoneEscapeSettlesOnlyAfterItsTime) {
  KeyDecoder decoder;
  decoder.Feed(27, 5000);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_EQ(decoder.MsUntilSettled(5000), kLoneEscapeMs);
  // The answer is the time left and not the full wait, so a caller can sleep for exactly that
  // long.
  EXPECT_EQ(decoder.MsUntilSettled(5000 + kLoneEscapeMs - 1), 1);
  decoder.Tick(5000 + kLoneEscapeMs - 1);
  EXPECT_FALSE(decoder.HasKey()) << "settled a millisecond early";
  EXPECT_EQ(decoder.MsUntilSettled(5000 + kLoneEscapeMs + 7), 0) << "overdue reads as now";
  // The ESC settles at the very millisecond the wait is over, not one later.
  decoder.Tick(5000 + kLoneEscapeMs);
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey(), 27);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_EQ(decoder.MsUntilSettled(6000), -1) << "nothing pending any more";
}

TEST(KeyDecoder, SequenceCutOffByTheTimeoutIsDroppedAndLaterBytesAreKeys) {
  KeyDecoder decoder;
  decoder.Feed(27, 100);
  decoder.Feed('[', 101);
  decoder.Feed('1', 102);
  // The rest comes too late: the half sequence is dropped, not turned into keys,
  // and what follows reads as ordinary keys.
  decoder.Feed('9', 100 + kLoneEscapeMs + 1);
  decoder.Feed('~', 100 + kLoneEscapeMs + 2);
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  EXPECT_EQ(keys, (std::vector<int>{'9', '~'}));
}

TEST(KeyDecoder, OnTheCallersLineEverySequenceIsDroppedWhole) {
  // In this mode a sequence yields nothing, not even a function key. ESC O ends after one more
  // byte whatever it is, so in ESC O 5 Q the 5 is swallowed and the Q is a key, where the other
  // mode reads Ctrl F2.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"DEL is the PC's backspace", "a\x7f", {'a', 8}},
      {"cursor keys, CSI and SS3", "\x1b[A\x1b[D\x1bOA\x1b[1;5C", {}},
      {"F1 as SS3 and as VT", "\x1bOP\x1b[11~", {}},
      {"F8 is no sysop's key from the caller", "\x1b[19~", {}},
      {"Linux console F1", "\x1b[[A", {}},
      {"ESC O takes exactly one byte", "\x1bO5Q", {'Q'}},
      {"Home, End and a keypad key", "\x1b[H\x1b[4~\x1bOM", {}},
      {"keys around a sequence stay keys", "P\x1b[Ax", {'P', 'x'}},
      {"ESC then an ordinary key gives both", "\x1bx", {27, 'x'}},
      {"a lone ESC stays ESC", "\x1b", {27}},
      {"a control breaks a sequence off and counts", "\x1b[1\r", {13}},
      {"NUL typed stays a NUL", std::string(1, '\0'), {0}},
  };
  for (const auto& c : cases) {
    // A new decoder for each case keeps a pending sequence from running into the next one.
    KeyDecoder decoder(KeyDecoder::Sequences::kDropped);
    std::int64_t now = 1000;
    for (const char byte : c.bytes) decoder.Feed(static_cast<std::uint8_t>(byte), now++);
    decoder.Tick(now + 10 * kLoneEscapeMs);
    std::vector<int> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(KeyDecoder, AHeldByteContinuesAPendingEscapeHoweverLateItIsRead) {
  // Both runs use the same bytes and the same times; the difference lies in which call hands over
  // the late ones.
  const auto decode = [](bool held) {
    KeyDecoder decoder(KeyDecoder::Sequences::kDropped);
    decoder.Feed(27, 100);
    // The rest of the sequence waited in the receive ring while the door was busy.
    const std::int64_t late = 100 + 10 * kLoneEscapeMs;
    for (const char byte : std::string("[A")) {
      if (held) {
        // The time given is when the byte was read, not when it arrived, so it must not be held
        // against the pending ESC.
        decoder.FeedHeld(static_cast<std::uint8_t>(byte), late);
      } else {
        decoder.Feed(static_cast<std::uint8_t>(byte), late);
      }
    }
    decoder.Tick(late + 10 * kLoneEscapeMs);
    std::vector<int> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    return keys;
  };
  EXPECT_EQ(decode(true), std::vector<int>{});
  // At the late time the ESC has settled as a key of its own, which leaves the bracket and the
  // letter as ordinary keys.
  EXPECT_EQ(decode(false), (std::vector<int>{27, '[', 'A'})) << "a byte read as it comes is late";
}

TEST(KeyDecoder, TakeKeyOnAnEmptyQueueGivesZeroAndNothingChanges) {
  KeyDecoder decoder;
  // A 0 is also what a typed NUL or the first half of a function key gives, so callers must ask
  // HasKey first to tell an empty queue from a key.
  EXPECT_EQ(decoder.TakeKey(), 0);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_EQ(decoder.MsUntilSettled(0), -1);
}

}  // namespace
}  // namespace kerblo
