// Drawing a card: from the draw pile, through a reshuffle of the discards when
// it runs out, and the draws that cannot take a card.
#include "cards/deck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/hand.h"
#include "support/game_rig.h"

namespace kerblo {
namespace {

using testing::GameRig;

std::multiset<Card> CardsIn(const Table& table, int first, int last) {
  std::multiset<Card> cards;
  for (int slot = first; slot <= last; ++slot) cards.insert(table.Deck[slot].card);
  return cards;
}

// A table late in a game: slots 1 to top are the discard pile, the cards of
// slots top + 1 to next_draw - 1 are in the four hands (dealt round), and the
// draw pile is next_draw to 156.
void LateTable(GameRig& rig, int top, int next_draw) {
  BuildDeck(rig.table);
  for (int seat = 1; seat <= 4; ++seat) rig.table.Seats[seat].Hand.clear();
  for (int slot = top + 1; slot < next_draw; ++slot) {
    rig.table.Seats[1 + (slot % 4)].Hand += CardShortName(rig.table.Deck[slot].card) + ",";
  }
  rig.table.TopIndex = static_cast<std::uint16_t>(top);
  rig.table.NextDraw = static_cast<std::uint16_t>(next_draw);
}

TEST(DrawCard, TakesTheNextCardOfTheDrawPile) {
  GameRig rig;
  LateTable(rig, 1, 30);
  std::string hand = "R5,";
  EXPECT_TRUE(DrawCard(rig.game, hand));
  EXPECT_EQ(hand, "R5," + CardShortName(rig.table.Deck[30].card) + ",");
  EXPECT_EQ(rig.table.NextDraw, 31);
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(DrawCard, LastCardThenReshuffle) {
  // t = 126 discards move (their new slots overlap their old ones), and t = 5.
  for (const int top : {127, 6}) {
    SCOPED_TRACE(top);
    GameRig rig;
    LateTable(rig, top, 156);
    rig.table.CurrentSeat = 3;
    const int moved = top - 1;
    Seat& drawer = rig.table.Seats[3];
    const std::size_t entries = HandEntryCount(drawer.Hand);

    // The last card of the draw pile: no message.
    const Card last = rig.table.Deck[156].card;
    ASSERT_TRUE(DrawCard(rig.game, drawer.Hand));
    EXPECT_EQ(rig.table.NextDraw, 157);
    EXPECT_TRUE(drawer.Hand.ends_with("," + CardShortName(last) + ","));
    EXPECT_EQ(rig.TakeSent(), "");

    const Table before = rig.table;
    ASSERT_TRUE(DrawCard(rig.game, drawer.Hand));
    EXPECT_EQ(rig.TakeLines(), (std::vector<std::string>{
                                   "Hit bottom of deck!", "Fast Eddie beat(s) on the wizram 2000.",
                                   "This wizram 2000 shuffles the deck...", "[Pause]"}));
    // The old top card alone in the discard pile; the rest under the draw pile.
    EXPECT_EQ(rig.table.TopIndex, 1);
    EXPECT_EQ(rig.table.TopCard(), before.TopCard());
    EXPECT_EQ(CardsIn(rig.table, 157 - moved, 156), CardsIn(before, 1, moved));
    // The first card of the reshuffled pile went to the hand.
    EXPECT_EQ(rig.table.NextDraw, 157 - moved + 1);
    EXPECT_EQ(HandEntryCount(drawer.Hand), entries + 2);
    EXPECT_TRUE(drawer.Hand.ends_with("," + CardShortName(rig.table.Deck[157 - moved].card) + ","));
  }
}

TEST(DrawCard, TheCallerBeatsOnTheMachine) {
  GameRig rig;
  LateTable(rig, 50, 157);
  rig.table.CurrentSeat = 1;
  ASSERT_TRUE(DrawCard(rig.game, rig.table.Seats[1].Hand));
  EXPECT_EQ(rig.TakeLines()[1], "You beat(s) on the wizram 2000.");
}

TEST(DrawCard, NothingToDrawWhenOnlyTheTopCardIsLeft) {
  GameRig rig;
  LateTable(rig, 1, 157);  // 155 cards in the hands
  const Table before = rig.table;
  std::string hand = "R5,";
  EXPECT_FALSE(DrawCard(rig.game, hand));
  EXPECT_EQ(hand, "R5,");
  EXPECT_EQ(rig.table.TopIndex, 1);
  EXPECT_EQ(rig.table.NextDraw, 157);
  EXPECT_EQ(rig.table.TopCard(), before.TopCard());
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(DrawCard, AFullHandTakesNothing) {
  std::string full;
  for (int i = 0; i < 82; ++i) full += "R5,";
  full += "W,W,";
  ASSERT_EQ(full.size(), kHandDrawLimit);
  // With cards in the draw pile, and with only discards to reshuffle.
  for (const int next_draw : {100, 157}) {
    SCOPED_TRACE(next_draw);
    GameRig rig;
    LateTable(rig, 40, next_draw);
    std::string hand = full;
    EXPECT_FALSE(DrawCard(rig.game, hand));
    EXPECT_EQ(hand, full);
    EXPECT_EQ(rig.table.NextDraw, next_draw);
    EXPECT_EQ(rig.table.TopIndex, 40);
    EXPECT_EQ(rig.TakeSent(), "");
  }
  // One character shorter still draws, even through a reshuffle, and the hand
  // keeps within 255 characters and whole names.
  GameRig rig;
  LateTable(rig, 40, 157);
  std::string hand;
  for (int i = 0; i < 83; ++i) hand += "R5,";
  ASSERT_EQ(hand.size(), kHandDrawLimit - 1);
  EXPECT_TRUE(DrawCard(rig.game, hand));
  EXPECT_LE(hand.size(), 255u);
  EXPECT_TRUE(IsWellFormedHand(hand));
}

}  // namespace
}  // namespace kerblo
