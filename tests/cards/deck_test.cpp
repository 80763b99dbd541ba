// Drawing a card: from the draw pile, through a reshuffle of the discards when
// it runs out, and the draws that cannot take a card.
#include "cards/deck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/hand.h"
#include "support/card_rig.h"
#include "support/card_tables.h"

namespace kerblo {
namespace {

using testing::CardRig;
using testing::CardsIn;
using testing::Event;
using testing::LateTable;
using Kind = TableEvent::Kind;

TEST(DrawCard, TakesTheNextCardOfTheDrawPile) {
  CardRig rig;
  LateTable(rig.table, 1, 30);
  std::string hand = "R5,";
  EXPECT_TRUE(DrawCard(rig.game, hand));
  EXPECT_EQ(hand, "R5," + CardShortName(rig.table.Deck[30].card) + ",");
  EXPECT_EQ(rig.table.NextDraw, 31);
  EXPECT_TRUE(rig.TakeEvents().empty());
}

TEST(DrawCard, ThroughAReshuffleTellsTheDrawingSeatsEvents) {
  // t = 126 discards move (their new slots overlap their old ones), and t = 5.
  for (const int top : {127, 6}) {
    SCOPED_TRACE(top);
    CardRig rig;
    LateTable(rig.table, top, 157);
    rig.table.CurrentSeat = 3;
    const int moved = top - 1;
    const Table before = rig.table;
    std::string& hand = rig.table.Seats[3].Hand;
    const std::size_t entries = HandEntryCount(hand);
    ASSERT_TRUE(DrawCard(rig.game, hand));
    // The drawn card is in the hand before the event that ends the draw.
    EXPECT_EQ(
        rig.TakeEvents(),
        (std::vector<TableEvent>{Event(Kind::kDeckRanOut, 3), Event(Kind::kDiscardsReshuffled, 3),
                                 Event(Kind::kShuffle, 0), Event(Kind::kDrawnAfterReshuffle, 3)}));
    EXPECT_EQ(rig.table.TopIndex, 1);
    EXPECT_EQ(rig.table.TopCard(), before.TopCard());
    EXPECT_EQ(CardsIn(rig.table, 157 - moved, 156), CardsIn(before, 1, moved));
    EXPECT_EQ(rig.table.NextDraw, 157 - moved + 1);
    EXPECT_EQ(HandEntryCount(hand), entries + 1);
    EXPECT_TRUE(hand.ends_with("," + CardShortName(rig.table.Deck[157 - moved].card) + ","));
  }
}

TEST(DrawCard, NothingToDrawWhenOnlyTheTopCardIsLeft) {
  CardRig rig;
  LateTable(rig.table, 1, 157);  // 155 cards in the hands
  const Table before = rig.table;
  std::string hand = "R5,";
  EXPECT_FALSE(DrawCard(rig.game, hand));
  EXPECT_EQ(hand, "R5,");
  EXPECT_EQ(rig.table.TopIndex, 1);
  EXPECT_EQ(rig.table.NextDraw, 157);
  EXPECT_EQ(rig.table.TopCard(), before.TopCard());
  EXPECT_TRUE(rig.TakeEvents().empty());
}

TEST(DrawCard, AFullHandTakesNothing) {
  std::string full;
  for (int i = 0; i < 82; ++i) full += "R5,";
  full += "W,W,";
  ASSERT_EQ(full.size(), kHandDrawLimit);
  // With cards in the draw pile, and with only discards to reshuffle.
  for (const int next_draw : {100, 157}) {
    SCOPED_TRACE(next_draw);
    CardRig rig;
    LateTable(rig.table, 40, next_draw);
    std::string hand = full;
    EXPECT_FALSE(DrawCard(rig.game, hand));
    EXPECT_EQ(hand, full);
    EXPECT_EQ(rig.table.NextDraw, next_draw);
    EXPECT_EQ(rig.table.TopIndex, 40);
    EXPECT_TRUE(rig.TakeEvents().empty());
  }
  // One character shorter still draws, even through a reshuffle, and the hand
  // keeps within 255 characters and whole names.
  CardRig rig;
  LateTable(rig.table, 40, 157);
  std::string hand;
  for (int i = 0; i < 83; ++i) hand += "R5,";
  ASSERT_EQ(hand.size(), kHandDrawLimit - 1);
  EXPECT_TRUE(DrawCard(rig.game, hand));
  EXPECT_LE(hand.size(), 255u);
  EXPECT_TRUE(IsWellFormedHand(hand));
}

}  // namespace
}  // namespace kerblo
