// Card names, reading names back, which codes are cards, point values, and the
// deck in its fixed order.
#include "cards/card.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cards/deck.h"

namespace kerblo {
namespace {

// Checks card codes from three sides: the text a code turns into and back, its points, and the
// slots codes take in a built deck. A code keeps its colour in the high four bits and its value in
// the low four, so 0x47 is B7. The naming tests work on bare codes, while the deck tests fill a
// Table with BuildDeck and read its slots from 1 up.
TEST(CardNames, ShortAndLongNames) {
  const struct {
    Card card;
    const char* short_name;
    const char* long_name;
  } cases[] = {
      {0x20, "R0", "Ren 0"},         {0x47, "B7", "Buque 7"},
      {0x33, "Y3", "Yoren 3"},       {0x19, "G9", "Gani 9"},
      {0x1A, "GS", "Gani Skip"},     {0x4B, "BB", "Buque Back-Up"},
      {0x3B, "YB", "Yoren Back-Up"}, {0x2C, "RT", "Ren Take 2"},
      {0x50, "W", "Wild Kerblo"},    {0x54, "W4", "Take 4 Wild Kerblo"},
      {0x00, "0", "Mistery"},        {0x2D, "Unknown", "Unknown"},
      {0x4F, "Unknown", "Unknown"},  {0x05, "5", " 5"},
      {0x6A, "S", " Skip"},
  };
  for (const auto& c : cases) {
    // The cast makes a failure print the code as a number.
    EXPECT_EQ(CardShortName(c.card), c.short_name) << int(c.card);
    EXPECT_EQ(CardLongName(c.card), c.long_name) << int(c.card);
  }
}

// A text that names no card still yields a code, which may keep the half that could be read: w4
// has no known colour letter and gives 0x04. The result therefore means nothing until IsValidCard
// accepts it.
TEST(ParseCardName, ReadsShortNamesAndNothingElse) {
  const struct {
    const char* text;
    Card card;
    bool valid;
  } cases[] = {
      {"W", 0x50, true},   {"W4", 0x54, true},  {"R0", 0x20, true},   {"B9", 0x49, true},
      {"YS", 0x3A, true},  {"GB", 0x1B, true},  {"RT", 0x2C, true},   {"W0", 0x50, true},
      {"R", 0x00, false},  {"RX", 0x00, false}, {"R10", 0x00, false}, {"", 0x00, false},
      {"W5", 0x55, false}, {"WS", 0x5A, false}, {"w4", 0x04, false},  {"Q5", 0x05, false},
      {"r5", 0x05, false}, {"Rs", 0x00, false}, {"w", 0x00, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCardName(c.text), c.card) << c.text;
    EXPECT_EQ(IsValidCard(ParseCardName(c.text)), c.valid) << c.text;
  }
}

TEST(IsValidCard, FiftyFourCodesEachNamedTheWayItParses) {
  int valid = 0;
  for (int code = 0; code < 256; ++code) {
    const Card card = static_cast<Card>(code);
    if (!IsValidCard(card)) continue;
    ++valid;
    // Only this direction holds, since W0 also parses to 0x50 but that code is named W.
    EXPECT_EQ(ParseCardName(CardShortName(card)), card) << code;
  }
  // Four colours of 13 values plus two wild cards: 4 * 13 + 2 = 54.
  EXPECT_EQ(valid, 54);
  EXPECT_FALSE(IsValidCard(0x00));
  EXPECT_FALSE(IsValidCard(0x60));
  EXPECT_FALSE(IsValidCard(0x2D));
  EXPECT_FALSE(IsValidCard(0x51));
}

TEST(CardPoints, ByShortName) {
  const struct {
    const char* name;
    int points;
  } cases[] = {{"W", 3},  {"W4", 4}, {"RS", 2}, {"BB", 2}, {"YT", 2},
               {"G0", 1}, {"R9", 1}, {"GS", 2}, {"B5", 1}};
  for (const auto& c : cases) EXPECT_EQ(CardPoints(c.name), c.points) << c.name;
}

TEST(BuildDeck, FixedOrder) {
  Table table;
  BuildDeck(table);
  const auto name = [&](int slot) { return CardShortName(table.Deck[slot].card); };
  const struct {
    int slot;
    const char* card;
  } cases[] = {
      {1, "R0"},   {2, "R1"},   {10, "R9"},  {11, "RS"},  {12, "RB"},  {13, "RT"},  {14, "R1"},
      {25, "RT"},  {26, "B0"},  {27, "B1"},  {50, "BT"},  {51, "Y0"},  {75, "YT"},  {76, "G0"},
      {100, "GT"}, {101, "W"},  {104, "W"},  {105, "W4"}, {108, "W4"}, {109, "R1"}, {120, "RT"},
      {121, "B1"}, {133, "Y1"}, {145, "G1"}, {156, "GT"},
  };
  for (const auto& c : cases) EXPECT_EQ(name(c.slot), c.card) << c.slot;
}

TEST(BuildDeck, Composition) {
  Table table;
  BuildDeck(table);
  std::map<Card, int> counts;
  for (int slot = 1; slot <= kDeckSize; ++slot) ++counts[table.Deck[slot].card];
  EXPECT_EQ(counts.size(), 54u);
  for (const auto& [card, count] : counts) {
    ASSERT_TRUE(IsValidCard(card));
    // A colour's first run starts at 0 and its two later runs at 1, so its 0 occurs once and its
    // other values three times.
    const int expected = IsWild(card) ? 4 : ValueOf(card) == 0 ? 1 : 3;
    EXPECT_EQ(count, expected) << CardShortName(card);
    // Every short name is two characters but the Wild card's.
    EXPECT_EQ(CardShortName(card).size(), card == kWildCard ? 1u : 2u);
  }
  std::map<Card, int> per_color;
  for (const auto& [card, count] : counts) per_color[ColorOf(card)] += count;
  for (const Card color : {kColorGani, kColorRen, kColorYoren, kColorBuque}) {
    // One 0 and three copies of 12 other values: 1 + 12 * 3 = 37.
    EXPECT_EQ(per_color[color], 37);
  }
  EXPECT_EQ(per_color[kColorWild], 8);
}

TEST(BuildDeck, LeavesSortKeys) {
  Table table;
  // A key set beforehand must survive, because BuildDeck lays down cards without clearing the
  // keys.
  table.Deck[40].SortKey = 1234;
  BuildDeck(table);
  EXPECT_EQ(table.Deck[40].SortKey, 1234);
}

}  // namespace
}  // namespace kerblo
