// The key sort, the shuffle and the deal.
#include "cards/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "support/card_rig.h"
#include "support/card_tables.h"

namespace kerblo {
namespace {

using testing::CardRig;
using testing::CardsIn;
using testing::Event;
using Kind = TableEvent::Kind;

// Checks the path from a built deck to dealt hands. SortDeckByKey orders a run of slots by their
// keys, ShuffleDeck reseeds from the clock and reorders a run, and DealCards then hands out slots
// from the front of the deck. The tests share CardRig for the table, clock and events, and compare
// with a copy of the Table taken before the step under test.
TEST(SortDeckByKey, SortsARunByKeyMovingWholeSlots) {
  const std::vector<std::vector<std::uint16_t>> runs = {
      {5},
      {2, 1},
      {3, 3, 3, 3},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
      {65535, 0, 40000, 1, 65535, 0},
      {4, 1, 4, 1, 4, 1, 2, 9, 9, 2},
  };
  for (const auto& keys : runs) {
    Table table;
    BuildDeck(table);
    // A run in the middle of the deck has a neighbour on both sides, so a sort that strays past
    // either bound shows up.
    const int lo = 40;
    const int hi = lo + static_cast<int>(keys.size()) - 1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      table.Deck[lo + i].SortKey = keys[i];
      // Equal keys may end in any order, so the mark is used to look up the key that the card
      // started with.
      table.Deck[lo + i].card = static_cast<Card>(i);  // marks where each key came from
    }
    const Table before = table;
    SortDeckByKey(table, static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi));
    std::vector<std::uint16_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    for (int slot = lo; slot <= hi; ++slot) {
      EXPECT_EQ(table.Deck[slot].SortKey, sorted[static_cast<std::size_t>(slot - lo)]);
      // Card and key travelled together.
      EXPECT_EQ(keys[table.Deck[slot].card], table.Deck[slot].SortKey);
    }
    for (int slot : {lo - 1, hi + 1}) {
      EXPECT_EQ(table.Deck[slot].card, before.Deck[slot].card);
      EXPECT_EQ(table.Deck[slot].SortKey, before.Deck[slot].SortKey);
    }
  }
}

TEST(SortDeckByKey, WholeDeckWithRandomKeys) {
  Table table;
  BuildDeck(table);
  Random random(99);
  for (int slot = 1; slot <= kDeckSize; ++slot) {
    // Keys below 10000 can repeat among the slots, which is why the check below allows equal
    // neighbours.
    table.Deck[slot].SortKey = static_cast<std::uint16_t>(random.RandomBelow(10000));
  }
  const auto before = CardsIn(table, 1, kDeckSize);
  SortDeckByKey(table, 1, kDeckSize);
  for (int slot = 2; slot <= kDeckSize; ++slot) {
    EXPECT_LE(table.Deck[slot - 1].SortKey, table.Deck[slot].SortKey) << slot;
  }
  // CardsIn gives the same result whatever the order of the slots, so this shows that no card was
  // lost or doubled.
  EXPECT_EQ(CardsIn(table, 1, kDeckSize), before);
}

TEST(ShuffleDeck, OneEventForAllPassesAndAPermutationOfTheRun) {
  CardRig rig;
  BuildDeck(rig.table);
  const Table before = rig.table;
  ShuffleDeck(rig.game, 30, 156, 4);
  EXPECT_EQ(rig.TakeEvents(), std::vector<TableEvent>{Event(Kind::kShuffle, 0)});
  EXPECT_EQ(CardsIn(rig.table, 30, 156), CardsIn(before, 30, 156));
  for (int slot = 1; slot < 30; ++slot)
    EXPECT_EQ(rig.table.Deck[slot].card, before.Deck[slot].card);
  int moved = 0;
  for (int slot = 30; slot <= 156; ++slot)
    moved += rig.table.Deck[slot].card != before.Deck[slot].card;
  // Some slots may show the same card as before, by chance or through another copy, so only a
  // clear majority of the 127 slots is required.
  EXPECT_GT(moved, 80);
}

TEST(ShuffleDeck, SameClockReadingSameOrder) {
  CardRig a;
  CardRig b;
  BuildDeck(a.table);
  BuildDeck(b.table);
  b.random.Seed(777);  // whatever came before, the shuffle reseeds from the clock
  ShuffleDeck(a.game, 1, 156, 4);
  ShuffleDeck(b.game, 1, 156, 4);
  for (int slot = 1; slot <= kDeckSize; ++slot)
    EXPECT_EQ(a.table.Deck[slot].card, b.table.Deck[slot].card);
  CardRig c;
  BuildDeck(c.table);
  c.time.hundredth += 6;  // the next PC clock tick
  ShuffleDeck(c.game, 1, 156, 4);
  int differ = 0;
  for (int slot = 1; slot <= kDeckSize; ++slot)
    differ += a.table.Deck[slot].card != c.table.Deck[slot].card;
  EXPECT_GT(differ, 100);
}

TEST(DealCards, SevenEachThenSlot29OnTopAfterTheDealersEvent) {
  CardRig rig;
  BuildDeck(rig.table);
  ShuffleDeck(rig.game, 1, 156, 4);
  // Discards the shuffle's event, so that only the deal's is left to compare.
  rig.TakeEvents();
  rig.table.Seats[3].Hand = "R5,";  // an old hand is emptied first
  // The deal puts the top card into slot 1, so the expected hands must come from a copy.
  const Table shuffled = rig.table;
  DealCards(rig.game, 2);
  EXPECT_EQ(rig.TakeEvents(), std::vector<TableEvent>{Event(Kind::kDealt, 2)});
  for (int seat = 1; seat <= 4; ++seat) {
    std::string expected;
    // Each seat gets a block of seven slots in a row: seat 3 takes 15 to 21.
    for (int i = 1; i <= 7; ++i)
      expected += CardShortName(shuffled.Deck[(seat - 1) * 7 + i].card) + ",";
    EXPECT_EQ(rig.table.Seats[seat].Hand, expected) << seat;
  }
  EXPECT_EQ(rig.table.TopIndex, 1);
  // Four hands use 28 slots and the top card the 29th, so drawing starts at 30.
  EXPECT_EQ(rig.table.NextDraw, 30);
  EXPECT_EQ(rig.table.TopCard(), shuffled.Deck[29].card);
  EXPECT_EQ(rig.table.Deck[1].SortKey, shuffled.Deck[29].SortKey);
}

}  // namespace
}  // namespace kerblo
