// What may be laid on the top card, laying a card from a hand, the action
// cards' effects with their lines, and the turn order.
#include "cards/rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "support/card_rig.h"
#include "support/card_tables.h"

namespace kerblo {
namespace {

using testing::CardRig;
using testing::Event;
using testing::SetTop;
using Kind = TableEvent::Kind;

// Checks the rules of play on a Table, from the test of a single card up to a whole move. A move
// takes the card out of the hand and lays it with PlayFromHand, then runs ApplyCardEffect, and
// AdvanceTurn comes last. The effect and the final step both work from CurrentSeat and Direction,
// so that order decides who is hit and who plays next. PlayIdenticalCard covers a card laid out of
// turn, with or without its effect.
TEST(CanPlayOnTop, ColourValueOrWild) {
  const struct {
    const char* top;
    const char* card;
    bool playable;
  } cases[] = {
      {"R5", "R9", true},  {"R5", "B5", true},  {"R5", "W", true},  {"R5", "W4", true},
      {"R5", "B7", false}, {"R5", "GS", false}, {"RS", "GS", true}, {"RS", "R1", true},
      {"W", "B7", true},   {"W", "GT", true},   {"W4", "Y2", true}, {"W4", "W", true},
      {"B0", "G0", true},  {"B0", "G1", false}, {"YT", "BT", true}, {"YB", "Y3", true},
  };
  for (const auto& c : cases) {
    Table table;
    SetTop(table, c.top);
    EXPECT_EQ(CanPlayOnTop(table, ParseCardName(c.card)), c.playable) << c.card << " on " << c.top;
  }
}

// A bare search for W would also hit the start of W4, so a hand holding only W4 would seem to hold
// a Wild card.
TEST(HandHasCard, TheWildCardIsLookedForWithItsComma) {
  const struct {
    const char* hand;
    const char* name;
    bool has;
  } cases[] = {
      {"W4,", "W", false},      {"W4,W,", "W", true},    {"W,", "W", true}, {"W,", "W4", false},
      {"R5,GS,W,", "GS", true}, {"R5,GS,", "R6", false}, {"", "R5", false}, {"B5,", "B5", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HandHasCard(c.hand, c.name), c.has) << c.hand << " " << c.name;
}

TEST(PlayFromHand, RemovesTheFirstOccurrenceAndLaysIt) {
  const struct {
    const char* hand;
    const char* name;
    const char* left;
  } cases[] = {
      {"R5,GS,R5,", "R5", "GS,R5,"}, {"W4,W,", "W", "W4,"},
      {"W,W4,", "W4", "W,"},         {"B1,", "B1", ""},
      {"G2,Y3,B4,", "B4", "G2,Y3,"},
  };
  for (const auto& c : cases) {
    Table table;
    table.TopIndex = 5;
    // The draw pile starts well above the top card, which leaves slot 6 free for the card being
    // laid.
    table.NextDraw = 60;
    std::string hand = c.hand;
    EXPECT_TRUE(PlayFromHand(table, hand, c.name));
    // Only the first match goes: R5,GS,R5, keeps its second R5. Laying W must likewise leave a W4
    // ahead of it whole.
    EXPECT_EQ(hand, c.left);
    EXPECT_EQ(table.TopIndex, 6);
    EXPECT_EQ(CardShortName(table.TopCard()), c.name);
  }
  // A name the hand does not hold changes nothing.
  Table table;
  table.TopIndex = 5;
  std::string hand = "W4,";
  EXPECT_FALSE(PlayFromHand(table, hand, "W"));
  EXPECT_EQ(hand, "W4,");
  EXPECT_EQ(table.TopIndex, 5);
}

TEST(AdvanceTurn, OneStepInTheDirectionWrappingRound) {
  const struct {
    int seat;
    int direction;
    int next;
  } cases[] = {{1, 1, 2}, {3, 1, 4}, {4, 1, 1}, {1, -1, 4}, {4, -1, 3}, {2, -1, 1}};
  for (const auto& c : cases) {
    Table table;
    table.CurrentSeat = static_cast<std::uint8_t>(c.seat);
    table.Direction = static_cast<std::int16_t>(c.direction);
    // NextSeat only looks ahead, so it is asked before AdvanceTurn moves CurrentSeat to the same
    // seat.
    EXPECT_EQ(NextSeat(table), c.next);
    AdvanceTurn(table);
    EXPECT_EQ(table.CurrentSeat, c.next);
  }
  Table table;
  // A new Table starts with Direction 1, so the first reversal gives -1 and the second restores
  // it.
  ReverseDirection(table);
  EXPECT_EQ(table.Direction, -1);
  ReverseDirection(table);
  EXPECT_EQ(table.Direction, 1);
}

// A seat lays a card of its hand as a play does: the card, its effect, then the
// layer's own step of the turn. The layer's event comes for every card.
TEST(ApplyCardEffect, EventsVictimsAndTheNextSeat) {
  const struct {
    const char* what;
    int seat;
    int direction;
    const char* card;
    std::vector<TableEvent> events;
    int next_seat;
    int next_direction;
    // Indexed by seat number, so element 0 stays unused and {0, 0, 2} means two cards for seat 2.
    // Elements left out are zero.
    std::array<int, 5> drawn;  // cards each seat received
  } cases[] = {
      {"Skip by seat 4", 4, 1, "GS", {Event(Kind::kSkipped, 1, 0x1A)}, 2, 1, {}},
      {"Skip by the caller", 1, 1, "RS", {Event(Kind::kSkipped, 2, 0x2A)}, 3, 1, {}},
      {"Back-Up by seat 2", 2, 1, "BB", {}, 1, -1, {}},
      {"Back-Up going back", 3, -1, "YB", {}, 4, 1, {}},
      {"Take 2 by the caller", 1, 1, "RT", {Event(Kind::kTookCards, 2, 0x2C, 2)}, 3, 1, {0, 0, 2}},
      {"Take 4 Wild by seat 2 going back",
       2,
       -1,
       "W4",
       {Event(Kind::kTookCards, 1, kTakeFourWild, 4)},
       4,
       -1,
       {0, 4}},
      {"a number card", 3, 1, "Y7", {}, 4, 1, {}},
      {"the Wild card", 4, -1, "W", {}, 3, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CardRig rig;
    BuildDeck(rig.table);
    rig.table.TopIndex = 1;
    rig.table.NextDraw = 30;
    rig.table.CurrentSeat = static_cast<std::uint8_t>(c.seat);
    rig.table.Direction = static_cast<std::int16_t>(c.direction);
    for (int seat = 1; seat <= 4; ++seat) rig.table.Seats[seat].Hand = "G1,";
    Seat& layer = rig.table.Seats[c.seat];
    // The card to be laid comes on top of the one G1 that each seat holds, so after the play the
    // layer is back to one entry like the others.
    layer.Hand = std::string(c.card) + ",G1,";
    ASSERT_TRUE(PlayFromHand(rig.table, layer.Hand, c.card));
    // The effect moves the turn onto its victim, and the step below moves it past. With a Skip by
    // seat 4 the turn goes to seat 1, then to 2. A Back-Up only flips the direction, so after seat
    // 2 lays one the step leads to seat 1.
    ApplyCardEffect(rig.game, c.card);
    AdvanceTurn(rig.table);
    // The layer's own event precedes the victim's, and it is expected even for a number card or a
    // plain Wild card.
    std::vector<TableEvent> expected{Event(Kind::kCardEffect, c.seat, ParseCardName(c.card))};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(rig.TakeEvents(), expected);
    EXPECT_EQ(rig.table.CurrentSeat, c.next_seat);
    EXPECT_EQ(rig.table.Direction, c.next_direction);
    int drawn_total = 0;
    for (int seat = 1; seat <= 4; ++seat) {
      const std::size_t expected_entries = 1 + static_cast<std::size_t>(c.drawn[seat]);
      EXPECT_EQ(HandEntryCount(rig.table.Seats[seat].Hand), expected_entries) << seat;
      drawn_total += c.drawn[seat];
    }
    // Cards for a victim come off the same draw pile, so NextDraw moves by exactly the number
    // handed out: a Take 4 Wild ends at 34.
    EXPECT_EQ(rig.table.NextDraw, 30 + drawn_total);
  }
}

TEST(PlayIdenticalCard, AMatchWithASkipMakesTheCallerTheLayer) {
  // Seat 3's turn: the caller matches the Skip on top, which makes the caller the
  // layer, skips Aunt Bertha, and gives the turn back to seat 3.
  CardRig rig;
  BuildDeck(rig.table);
  SetTop(rig.table, "RS");
  rig.table.NextDraw = 60;
  rig.table.CurrentSeat = 3;
  rig.table.Seats[1].Hand = "B2,RS,G4,";
  // With true the card's effect runs as well. CurrentSeat goes from 3 to 1 for the layer, then to
  // 2 for the skipped seat, and AdvanceTurn brings it to 3.
  ASSERT_TRUE(PlayIdenticalCard(rig.game, 1, true));
  AdvanceTurn(rig.table);
  EXPECT_EQ(rig.TakeEvents(), (std::vector<TableEvent>{Event(Kind::kCardEffect, 1, 0x2A),
                                                       Event(Kind::kSkipped, 2, 0x2A)}));
  EXPECT_EQ(rig.table.CurrentSeat, 3);
  EXPECT_EQ(rig.table.Seats[1].Hand, "B2,G4,");
  EXPECT_EQ(CardShortName(rig.table.TopCard()), "RS");
}

// Passing false lays the copy silently: not even the layer's own event is told. Without a copy in
// the hand nothing at all may change, and W and W4 do not count as copies of each other.
TEST(PlayIdenticalCard, WithoutEffectOrWithoutACopy) {
  const struct {
    const char* top;
    const char* hand;
    bool laid;
    const char* left;
  } cases[] = {
      {"RT", "G1,RT,RT,", true, "G1,RT,"}, {"W", "W4,", false, "W4,"},
      {"W4", "W,W4,", true, "W,"},         {"W", "W4,W,", true, "W4,"},
      {"B5", "R5,B6,", false, "R5,B6,"},   {"B5", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hand);
    CardRig rig;
    BuildDeck(rig.table);
    SetTop(rig.table, c.top);
    rig.table.NextDraw = 60;
    rig.table.CurrentSeat = 2;
    rig.table.Seats[4].Hand = c.hand;
    EXPECT_EQ(PlayIdenticalCard(rig.game, 4, false), c.laid);
    EXPECT_EQ(rig.table.Seats[4].Hand, c.left);
    // Laying the copy takes over the turn even without an effect, so the next AdvanceTurn would
    // count from seat 4 and no longer from seat 2.
    EXPECT_EQ(rig.table.CurrentSeat, c.laid ? 4 : 2);
    // SetTop leaves the top card in slot 10, and a laid copy goes into the slot after it.
    EXPECT_EQ(rig.table.TopIndex, c.laid ? 11 : 10);
    EXPECT_EQ(rig.table.NextDraw, 60);  // a Take card laid without effect makes nobody draw
    EXPECT_TRUE(rig.TakeEvents().empty());
  }
}

}  // namespace
}  // namespace kerblo
