// Walking the entries of a hand text, and what counts as a well-formed hand.
#include "cards/hand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerblo {
namespace {

// Checks how a hand text is split, cleaned and judged. A hand is a string in which each card name
// ends with a comma, so the comma closes an entry and does not merely separate two. Splitting
// tolerates empty entries, DropEmptyEntries edits them out in place, and IsWellFormedHand rejects
// them.
TEST(HandEntries, TheTextUpToEachComma) {
  const struct {
    const char* hand;
    std::vector<std::string_view> entries;
  } cases[] = {
      {"", {}},          {"R5,GS,W,B0,W4,", {"R5", "GS", "W", "B0", "W4"}},
      {"W,", {"W"}},     {"R5,,G1,", {"R5", "", "G1"}},
      {"R5,G1", {"R5"}},  // text after the last comma is no entry
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandEntries(c.hand), c.entries) << c.hand;
    EXPECT_EQ(HandEntryCount(c.hand), c.entries.size()) << c.hand;
  }
  // The predicate reads e[0], so it may only meet hands without empty entries.
  EXPECT_EQ(FirstHandEntry("G3,R5,B5,", [](std::string_view e) { return e[0] == 'R'; }), "R5");
  EXPECT_FALSE(FirstHandEntry("G3,", [](std::string_view e) { return e[0] == 'R'; }));
}

TEST(DropEmptyEntries, RemovesLoneCommasOnly) {
  const struct {
    const char* hand;
    const char* kept;
  } cases[] = {
      {",R5,,,GS,", "R5,GS,"}, {",", ""}, {"R5,GS,", "R5,GS,"}, {"", ""}, {"R5,,G1", "R5,G1"},
  };
  for (const auto& c : cases) {
    std::string hand = c.hand;
    DropEmptyEntries(hand);
    EXPECT_EQ(hand, c.kept) << c.hand;
  }
}

// Parsing alone is not enough: W0 reads as the Wild card, but that card's own name is W, so the
// entry is refused.
TEST(IsWellFormedHand, EveryEntryACardsOwnName) {
  const struct {
    const char* hand;
    bool ok;
  } cases[] = {
      {"", true},     {"R5,GS,W,B0,W4,", true}, {"YT,GB,", true},
      {"R5", false},  {"R5,,", false},          {"W0,", false},
      {"W5,", false}, {"R10,", false},          {"r5,", false},
      {"X,", false},  {"R5,Q5,", false},        {"RS,GT,YB,BS,", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWellFormedHand(c.hand), c.ok) << c.hand;
}

}  // namespace
}  // namespace kerblo
