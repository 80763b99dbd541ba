// Every experience band's title at both of its bounds.
#include "records/experience_title.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

// Holds ExperienceTitle to a table of bands that adjoin and together cover 0 to 65535. Because
// each band is checked at its first and its last value, a limit moved by one in either direction
// fails.
TEST(ExperienceTitle, EachBandAtBothBounds) {
  const struct {
    std::uint16_t from, to;
    const char* title;
  } bands[] = {
      {0, 9, "Burnt Garlic Chicken (Below Novice)"},
      {10, 19, "Kerblo Novice"},
      {20, 39, "Kerblo Wanna-Be"},
      {40, 54, "Kerblo Player"},
      {55, 69, "Kerblo Player II"},
      {70, 99, "Kerblo Expert"},
      {100, 149, "Advanced Kerbloist"},
      {150, 249, "Pro Kerblo I"},
      {250, 349, "Pro Kerblo II"},
      {350, 449, "Pro Kerblo III"},
      {450, 549, "Pro Kerblo IV"},
      {550, 999, "Super Pro-Kerblo"},
      {1000, 1999, "Mr. Kerblo"},
      {2000, 2999, "Dr. Kerblo"},
      {3000, 4999, "Kerblo Addict"},
      {5000, 9999, "Kerblo Champion"},
      {10000, 65535, "Kerblo Deity"},
  };
  for (const auto& b : bands) {
    // Streaming the value names the failing bound, as the loop runs on after a mismatch. For 54
    // and 55 the title must change from Player to Player II.
    EXPECT_EQ(ExperienceTitle(b.from), b.title) << b.from;
    EXPECT_EQ(ExperienceTitle(b.to), b.title) << b.to;
  }
  EXPECT_EQ(ExperienceTitle(500), "Pro Kerblo IV");  // the Super band starts at 550
}

}  // namespace
}  // namespace kerblo
