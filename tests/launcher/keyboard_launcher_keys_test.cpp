// The launcher's keys from a keyboard: waits, the end of input, extended keys
// and typed UTF-8 characters.
#include "launcher/keyboard_launcher_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace kerblo {
namespace {

using testing::FakeClock;
using testing::FakeKeyboard;

// Every key the source gives until it reports the end.
std::string Drain(KeyboardLauncherKeys& keys) {
  std::string got;
  std::uint8_t key = 0;
  while (keys.NextKey(key)) got += static_cast<char>(key);
  return got;
}

TEST(KeyboardLauncherKeys, TranslatesUtf8ToCp437AndKeepsExtendedKeys) {
  const struct {
    std::string typed;
    bool utf8;
    std::string keys;
  } cases[] = {
      {"Jos\xC3\xA9", true, "Jos\x82"},   // é
      {"\xE2\x96\xA0!", true, "\xFE!"},   // ■ (three bytes)
      {"\xF0\x9F\x98\x80x", true, "?x"},  // no such character in CP437
      {"\xC3"
       "A",
       true, "?A"},                                                // broken: the next key is kept
      {"\xA9z", true, "?z"},                                       // a stray continuation byte
      {std::string("\0\xC3", 2), true, std::string("\0\xC3", 2)},  // a scan code stays
      {"Jos\xC3\xA9", false, "Jos\xC3\xA9"},                       // not UTF-8: bytes as they come
  };
  for (const auto& c : cases) {
    FakeKeyboard keyboard;
    FakeClock clock;
    keyboard.Press(c.typed);
    KeyboardLauncherKeys keys(
        keyboard, clock, [] { return true; }, c.utf8);
    EXPECT_EQ(Drain(keys), c.keys) << c.typed;
  }
}

TEST(KeyboardLauncherKeys, WaitsForKeysUntilTheInputEnds) {
  FakeKeyboard keyboard;
  FakeClock clock(1000.0);
  bool ended = false;
  int polls = 0;
  KeyboardLauncherKeys keys(
      keyboard, clock,
      [&] {
        // A key arrives after a few waits; later the input ends.
        if (++polls == 3) keyboard.Press("k");
        if (polls == 6) ended = true;
        return ended;
      },
      true);
  std::uint8_t key = 0;
  ASSERT_TRUE(keys.NextKey(key));
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(clock.waits, 3);
  EXPECT_NEAR(clock.Seconds(), 1000.03, 1e-9) << "each wait sleeps 10 ms at most";
  EXPECT_FALSE(keys.NextKey(key));
  EXPECT_EQ(clock.waits, 5);
}

}  // namespace
}  // namespace kerblo
