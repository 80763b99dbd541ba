// The engine's events as the caller reads them at the door: the deal, the
// shuffle, a draw through a reshuffle and the action cards' effects, each in
// its lines and with its pause.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "cards/shuffle.h"
#include "support/card_tables.h"
#include "support/game_rig.h"
#include "table/game.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

using testing::CardsIn;
using testing::GameRig;
using testing::LateTable;
using testing::SetTop;
using Lines = std::vector<std::string>;

TEST(DrawCard, LastCardThenReshuffle) {
  // t = 126 discards move (their new slots overlap their old ones), and t = 5.
  for (const int top : {127, 6}) {
    SCOPED_TRACE(top);
    GameRig rig;
    LateTable(rig.table, top, 156);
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
  LateTable(rig.table, 50, 157);
  rig.table.CurrentSeat = 1;
  ASSERT_TRUE(DrawCard(rig.game, rig.table.Seats[1].Hand));
  EXPECT_EQ(rig.TakeLines()[1], "You beat(s) on the wizram 2000.");
}

TEST(ShuffleDeck, OneLineForAllPassesAndAPermutationOfTheRun) {
  GameRig rig;
  BuildDeck(rig.table);
  const Table before = rig.table;
  ShuffleDeck(rig.game, 30, 156, 4);
  EXPECT_EQ(rig.TakeLines(), std::vector<std::string>{"This wizram 2000 shuffles the deck..."});
  EXPECT_EQ(CardsIn(rig.table, 30, 156), CardsIn(before, 30, 156));
  for (int slot = 1; slot < 30; ++slot)
    EXPECT_EQ(rig.table.Deck[slot].card, before.Deck[slot].card);
  int moved = 0;
  for (int slot = 30; slot <= 156; ++slot) {
    moved += rig.table.Deck[slot].card != before.Deck[slot].card;
    EXPECT_LT(rig.table.Deck[slot].SortKey, 10000);
  }
  EXPECT_GT(moved, 80);
}

TEST(DealCards, SevenEachThenSlot29OnTop) {
  GameRig rig;
  BuildDeck(rig.table);
  ShuffleDeck(rig.game, 1, 156, 4);
  rig.TakeSent();
  rig.table.Seats[3].Hand = "R5,";  // an old hand is emptied first
  const Table shuffled = rig.table;
  DealCards(rig.game, 2);
  EXPECT_EQ(rig.TakeLines(), std::vector<std::string>{"Aunt Bertha deals the cards."});
  for (int seat = 1; seat <= 4; ++seat) {
    std::string expected;
    for (int i = 1; i <= 7; ++i)
      expected += CardShortName(shuffled.Deck[(seat - 1) * 7 + i].card) + ",";
    EXPECT_EQ(rig.table.Seats[seat].Hand, expected) << seat;
    EXPECT_EQ(HandEntryCount(rig.table.Seats[seat].Hand), 7u);
  }
  EXPECT_EQ(rig.table.TopIndex, 1);
  EXPECT_EQ(rig.table.NextDraw, 30);
  EXPECT_EQ(rig.table.TopCard(), shuffled.Deck[29].card);
  EXPECT_EQ(rig.table.Deck[1].SortKey, shuffled.Deck[29].SortKey);
}

TEST(DealCards, TheCallerDealsInTheSecondPerson) {
  GameRig rig;
  BuildDeck(rig.table);
  DealCards(rig.game, 1);
  EXPECT_EQ(rig.TakeLines(), std::vector<std::string>{"You deal the cards."});
}

// A seat lays a card of its hand as a play does: the card, its effect, then the
// layer's own step of the turn.
struct EffectCase {
  const char* what;
  int seat;
  int direction;
  const char* card;
  Lines lines;
  int next_seat;
  int next_direction;
  std::array<int, 5> drawn;  // cards each seat received
};

TEST(ApplyCardEffect, LinesVictimsAndTheNextSeat) {
  const EffectCase cases[] = {
      {"Skip by seat 4",
       4,
       1,
       "GS",
       {"Silent Sam played a Skip!", "You were skipped!", "[Pause]"},
       2,
       1,
       {}},
      {"Skip by the caller",
       1,
       1,
       "RS",
       {"You played a Skip!", "Aunt Bertha was skipped!", "[Pause]"},
       3,
       1,
       {}},
      {"Back-Up by seat 2", 2, 1, "BB", {}, 1, -1, {}},
      {"Back-Up going back", 3, -1, "YB", {}, 4, 1, {}},
      {"Take 2 by the caller",
       1,
       1,
       "RT",
       {"You played a Take 2!", "Aunt Bertha had to take 2 cards!", "[Pause]"},
       3,
       1,
       {0, 0, 2, 0, 0}},
      {"Take 4 Wild by seat 2 going back",
       2,
       -1,
       "W4",
       {"Aunt Bertha played a Take 4 Wild Kerblo!", "You had to take 4 cards!", "[Pause]"},
       4,
       -1,
       {0, 4, 0, 0, 0}},
      {"a number card", 3, 1, "Y7", {}, 4, 1, {}},
      {"the Wild card", 4, -1, "W", {}, 3, -1, {}},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameRig rig;
    BuildDeck(rig.table);
    rig.table.TopIndex = 1;
    rig.table.NextDraw = 30;
    rig.table.CurrentSeat = static_cast<std::uint8_t>(c.seat);
    rig.table.Direction = static_cast<std::int16_t>(c.direction);
    for (int seat = 1; seat <= 4; ++seat) rig.table.Seats[seat].Hand = "G1,";
    Seat& layer = rig.table.Seats[c.seat];
    layer.Hand = std::string(c.card) + ",G1,";
    ASSERT_TRUE(PlayFromHand(rig.table, layer.Hand, c.card));
    ApplyCardEffect(rig.game, c.card);
    AdvanceTurn(rig.table);
    EXPECT_EQ(rig.TakeLines(), c.lines);
    EXPECT_EQ(rig.table.CurrentSeat, c.next_seat);
    EXPECT_EQ(rig.table.Direction, c.next_direction);
    int drawn_total = 0;
    for (int seat = 1; seat <= 4; ++seat) {
      const std::size_t expected = 1 + static_cast<std::size_t>(c.drawn[seat]);
      EXPECT_EQ(HandEntryCount(rig.table.Seats[seat].Hand), expected) << seat;
      drawn_total += c.drawn[seat];
    }
    EXPECT_EQ(rig.table.NextDraw, 30 + drawn_total);
  }
}

TEST(PlayIdenticalCard, AMatchWithASkip) {
  // Seat 3's turn: the caller matches the Skip on top, which makes the caller the
  // layer, skips Aunt Bertha, and gives the turn back to seat 3.
  GameRig rig;
  BuildDeck(rig.table);
  SetTop(rig.table, "RS");
  rig.table.NextDraw = 60;
  rig.table.CurrentSeat = 3;
  rig.table.Seats[1].Hand = "B2,RS,G4,";
  ASSERT_TRUE(PlayIdenticalCard(rig.game, 1, true));
  AdvanceTurn(rig.table);
  EXPECT_EQ(rig.TakeLines(), (Lines{"You played a Skip!", "Aunt Bertha was skipped!", "[Pause]"}));
  EXPECT_EQ(rig.table.CurrentSeat, 3);
  EXPECT_EQ(rig.table.Seats[1].Hand, "B2,G4,");
  EXPECT_EQ(rig.table.TopIndex, 11);
  EXPECT_EQ(CardShortName(rig.table.TopCard()), "RS");
}

// With ANSI on each event's line comes in its colour; the reshuffle's line and
// the victims' lines keep the colour before them, and a card without an effect
// sets the colour alone.
TEST(DoorVoice, EachEventInItsColour) {
  const std::string light_cyan = ansi::Color(ColorNumber(PcColor::kLightCyan));
  const std::string yellow = ansi::Color(ColorNumber(PcColor::kYellow));
  using Kind = TableEvent::Kind;
  const struct {
    TableEvent event;
    std::string sent;
  } cases[] = {
      {{Kind::kDealt, 2}, light_cyan + "Aunt Bertha deals the cards.\n\r"},
      {{Kind::kDealt, 1}, light_cyan + "You deal the cards.\n\r"},
      {{Kind::kShuffle, 0}, yellow + "This wizram 2000 shuffles the deck...\n\r"},
      {{Kind::kDeckRanOut, 3}, light_cyan + "Hit bottom of deck!\n\r"},
      {{Kind::kDiscardsReshuffled, 4}, "Silent Sam beat(s) on the wizram 2000.\n\r"},
      {{Kind::kCardEffect, 3, ParseCardName("GT")}, light_cyan + "Fast Eddie played a Take 2!\n\r"},
      {{Kind::kCardEffect, 1, ParseCardName("BS")}, light_cyan + "You played a Skip!\n\r"},
      {{Kind::kCardEffect, 2, kTakeFourWild},
       light_cyan + "Aunt Bertha played a Take 4 Wild Kerblo!\n\r"},
      {{Kind::kCardEffect, 4, ParseCardName("YB")}, light_cyan},
      {{Kind::kCardEffect, 4, ParseCardName("R7")}, light_cyan},
      {{Kind::kCardEffect, 4, kWildCard}, light_cyan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    GameRig rig(true);
    rig.game.voice.Tell(c.event);
    EXPECT_EQ(rig.TakeSent(), c.sent);
  }
  // The events the caller must read end with the pause.
  for (const TableEvent event :
       {TableEvent{Kind::kSkipped, 1}, TableEvent{Kind::kTookCards, 3, 0, 4},
        TableEvent{Kind::kDrawnAfterReshuffle, 2}}) {
    GameRig rig(true);
    rig.game.voice.Tell(event);
    EXPECT_TRUE(
        rig.TakeSent().ends_with("[Pause]" + std::string("\b \b\b \b\b \b\b \b\b \b\b \b\b \b")));
    EXPECT_EQ(rig.clock.waits, 1);
  }
}

}  // namespace
}  // namespace kerblo
