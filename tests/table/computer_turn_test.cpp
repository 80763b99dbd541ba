// The computer seats at the table: their turns with the caller's lines, their
// pace by level, the pounce, and the rules of the table's wait that tell when
// each is due.
#include "table/computer_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/computer_player.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "support/card_tables.h"
#include "support/game_rig.h"

namespace kerblo {
namespace {

using testing::Discard;
using testing::GameRig;
using testing::SetTable;
using Lines = std::vector<std::string>;

// The pounce test of a pass of the wait, carried out when it came due: true
// when a seat pounced.
bool PounceTest(Game& game, std::int32_t elapsed_seconds) {
  const int seat = PouncingSeat(game, elapsed_seconds);
  if (seat != 0) Pounce(game, seat);
  return seat != 0;
}

TEST(ComputerTurn, ACopyOfTheTopFirstWithoutItsEffectThenTheNormalPlay) {
  GameRig rig;
  SetTable(rig.table, "RS", 3);
  rig.table.Seats[3].Hand = "R1,RS,";
  ComputerTurn(rig.game, false);
  EXPECT_EQ(rig.table.Seats[3].Hand, "");
  EXPECT_EQ(Discard(rig.table, 1), "RS");
  EXPECT_EQ(Discard(rig.table, 0), "R1");
  EXPECT_EQ(rig.table.CurrentSeat, 4);  // one step: the copied Skip skipped nobody
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(ComputerTurn, AnnouncedAndWithTheEffectOfTheNormalPlay) {
  GameRig rig;
  SetTable(rig.table, "G4", 2);
  rig.table.Seats[2].Hand = "B9,GT,";
  ComputerTurn(rig.game, true);
  EXPECT_EQ(rig.TakeLines(), (Lines{"[Aunt Bertha plays]", "Aunt Bertha played a Take 2!",
                                    "Fast Eddie had to take 2 cards!", "[Pause]"}));
  EXPECT_EQ(HandEntryCount(rig.table.Seats[3].Hand), 3u);
  EXPECT_EQ(rig.table.CurrentSeat, 4);
}

TEST(ComputerTurn, ASeatThatStacksItsLastCardDrawsToPlay) {
  GameRig rig;
  SetTable(rig.table, "Y3", 4);
  rig.PutCards(60, "B1,G3,");
  rig.table.Seats[4].Hand = "Y3,";
  ComputerTurn(rig.game, false);
  EXPECT_EQ(rig.table.Seats[4].Hand, "B1,");
  EXPECT_EQ(Discard(rig.table, 1), "Y3");
  EXPECT_EQ(Discard(rig.table, 0), "G3");
  EXPECT_EQ(rig.table.CurrentSeat, 1);
}

TEST(ComputerTurn, ASeatThatCanNeitherLayNorDrawPasses) {
  std::string full;  // 252 characters, none of them playable on R5
  for (int i = 0; i < 84; ++i) full += "B7,";
  ASSERT_GE(full.size(), kHandDrawLimit);
  const struct {
    const char* what;
    std::string hand;
    int top_index;
    int next_draw;
  } cases[] = {
      {"a full hand", full, 10, 60},
      {"no card left to draw", "B7,", 1, 157},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRig rig;
    SetTable(rig.table, "R5", 2);
    rig.table.Deck[c.top_index].card = ParseCardName("R5");
    rig.table.TopIndex = static_cast<std::uint16_t>(c.top_index);
    rig.table.NextDraw = static_cast<std::uint16_t>(c.next_draw);
    rig.table.Seats[2].Hand = c.hand;
    EXPECT_FALSE(ComputerPlay(rig.game));
    ComputerTurn(rig.game, false);
    EXPECT_EQ(rig.table.Seats[2].Hand, c.hand);
    EXPECT_EQ(rig.table.TopIndex, c.top_index);
    EXPECT_EQ(rig.table.NextDraw, c.next_draw);
    EXPECT_EQ(rig.table.CurrentSeat, 3);  // the turn ended and the game goes on
  }
}

TEST(ComputerTurn, OnceTheCallerMustLeaveTheTurnStillMovesItsCardsWithoutWaiting) {
  GameRig rig;
  SetTable(rig.table, "G4", 2);
  rig.table.Seats[2].Hand = "GT,";
  rig.state.LeaveNow = true;
  ComputerTurn(rig.game, false);
  EXPECT_EQ(rig.clock.waits, 0);
  EXPECT_EQ(HandEntryCount(rig.table.Seats[3].Hand), 3u);
  EXPECT_EQ(rig.table.CurrentSeat, 4);
  for (const std::string& line : rig.TakeLines()) EXPECT_NE(line, "[Pause]");
}

TEST(PlayDelay, ByLevel) {
  const int delays[] = {0, 0, 1, 5, 10};
  for (std::uint8_t level = 1; level <= 4; ++level) {
    EXPECT_EQ(PlayDelay(static_cast<Level>(level)), delays[level]);
    GameRig rig;
    rig.table.Level = static_cast<Level>(level);
    rig.table.CurrentSeat = 3;
    // The delay must be exceeded, in whole seconds.
    EXPECT_FALSE(ComputerSeatReady(rig.game, delays[level]));
    EXPECT_TRUE(ComputerSeatReady(rig.game, delays[level] + 1));
  }
}

// Every seat holds copies of the top card, so any pick could pounce.
void EverySeatCanPounce(GameRig& rig, std::uint8_t level) {
  SetTable(rig.table, "G6", 1);
  rig.table.Level = static_cast<Level>(level);
  for (int s = 2; s <= 4; ++s) rig.table.Seats[s].Hand = "G6,G6,G6,";
  rig.table.Seats[1].Hand = "B1,";
}

TEST(PounceTest, NoneBeforeTheDelayOrOnAComputerSeatsTurn) {
  for (std::uint8_t level = 1; level <= 4; ++level) {
    GameRig rig;
    EverySeatCanPounce(rig, level);
    // 2,000 clock changes, about 130 of which would have pounced.
    for (int tick = 0; tick < 2000; ++tick) {
      rig.clock.Advance(0.055);
      ASSERT_FALSE(PounceTest(rig.game, PlayDelay(static_cast<Level>(level)))) << tick;
    }
    for (const int seat : {2, 3, 4}) {
      rig.table.CurrentSeat = static_cast<std::uint8_t>(seat);
      for (int tick = 0; tick < 500; ++tick) {
        rig.clock.Advance(0.055);
        ASSERT_FALSE(PounceTest(rig.game, 60));
      }
    }
    EXPECT_EQ(rig.table.TopIndex, 10);
    EXPECT_EQ(rig.TakeSent(), "");
  }
}

TEST(PounceTest, OneChanceInFifteenPerClockChange) {
  GameRig rig;
  EverySeatCanPounce(rig, 1);
  int pounces = 0;
  for (int tick = 0; tick < 3000; ++tick) {
    rig.clock.Advance(0.055);
    // Polls within one clock reading all get the same answer.
    const bool first = PounceTest(rig.game, 1);
    if (first) {
      ++pounces;
      EverySeatCanPounce(rig, 1);
      rig.TakeSent();
      continue;
    }
    for (int poll = 0; poll < 5; ++poll) ASSERT_FALSE(PounceTest(rig.game, 1));
  }
  EXPECT_GT(pounces, 150);  // 200 expected
  EXPECT_LT(pounces, 250);
}

// Moves the clock on until a reading picks seat and gives it the chance.
void ClockToAChanceFor(GameRig& rig, int seat) {
  for (int tick = 0;; ++tick) {
    ASSERT_LT(tick, 5000);
    Random probe;
    const ClockTime now = rig.clock.Now();
    probe.ReseedFromClock(TimeOfDay{now.hour, now.minute, now.second, now.hundredth});
    if (2 + probe.RandomBelow(3) == seat && probe.RandomBelow(15) == 2) return;
    rig.clock.Advance(0.055);
  }
}

TEST(PounceTest, FastEddiePouncesWithATakeTwo) {
  GameRig rig;
  SetTable(rig.table, "RT", 1);
  rig.table.Level = Level::kNovice;
  rig.table.Seats[3].Hand = "B1,RT,";
  rig.table.Seats[4].Hand = "Y9,";
  ClockToAChanceFor(rig, 3);
  // Before the delay the same reading does nothing.
  EXPECT_FALSE(PounceTest(rig.game, 10));
  EXPECT_TRUE(PounceTest(rig.game, 11));
  EXPECT_EQ(rig.TakeLines(),
            (Lines{"Fast Eddie played a Take 2!", "Silent Sam had to take 2 cards!", "[Pause]",
                   "\"Pounced on you!,\" screamed Fast Eddie.", "[Pause]"}));
  EXPECT_EQ(rig.table.Seats[3].Hand, "B1,");
  EXPECT_EQ(HandEntryCount(rig.table.Seats[4].Hand), 3u);
  EXPECT_EQ(CardShortName(rig.table.TopCard()), "RT");
  EXPECT_EQ(rig.table.TopIndex, 11);
  EXPECT_EQ(rig.table.CurrentSeat, 1);
}

TEST(PounceTest, APickedSeatWithoutACopyDoesNothing) {
  GameRig rig;
  SetTable(rig.table, "RT", 1);
  rig.table.Level = Level::kInsane;
  for (int tick = 0; tick < 3000; ++tick) {
    rig.clock.Advance(0.055);
    ASSERT_FALSE(PounceTest(rig.game, 5));
  }
  EXPECT_EQ(rig.table.CurrentSeat, 1);
  EXPECT_EQ(rig.TakeSent(), "");
}

// The rules of the table's wait only answer: what came due is left to the game
// loop, which the wait has returned to by then.
TEST(TableWaitRules, APounceThatCameDueLaysNothingUntilItIsCarriedOut) {
  GameRig rig;
  SetTable(rig.table, "RT", 1);
  rig.table.Level = Level::kNovice;
  rig.table.Seats[3].Hand = "B1,RT,";
  ClockToAChanceFor(rig, 3);
  const Table before = rig.table;
  PounceRule rule(rig.game);
  EXPECT_FALSE(rule.Due(10));
  EXPECT_EQ(rule.seat, 0);
  EXPECT_TRUE(rule.Due(11));
  EXPECT_EQ(rule.seat, 3);
  EXPECT_EQ(rig.table.Seats[3].Hand, before.Seats[3].Hand);
  EXPECT_EQ(rig.table.TopIndex, before.TopIndex);
  EXPECT_EQ(rig.table.CurrentSeat, 1);
  EXPECT_EQ(rig.TakeSent(), "");
  EXPECT_EQ(rig.clock.waits, 0);  // no pause waited inside the rule
  // Carried out, it is the pounce PounceTest makes.
  Pounce(rig.game, rule.seat);
  EXPECT_EQ(rig.table.Seats[3].Hand, "B1,");
  EXPECT_EQ(rig.table.TopIndex, before.TopIndex + 1);
  EXPECT_GT(rig.clock.waits, 0);
}

TEST(TableWaitRules, AComputerSeatDueIsLeftToPlay) {
  GameRig rig;
  SetTable(rig.table, "G4", 2);
  rig.table.Level = Level::kIntermediate;
  rig.table.Seats[2].Hand = "GT,";
  ComputerTurnRule rule(rig.game);
  EXPECT_FALSE(rule.Due(5));
  EXPECT_FALSE(rule.ready);
  EXPECT_TRUE(rule.Due(6));
  EXPECT_TRUE(rule.ready);
  EXPECT_EQ(rig.table.Seats[2].Hand, "GT,");
  EXPECT_EQ(rig.table.CurrentSeat, 2);
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(TableWaitRules, EachTellsItsNextMomentByLevel) {
  for (std::uint8_t level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    GameRig rig;
    rig.table.Level = static_cast<Level>(level);
    const int delay = PlayDelay(rig.table.Level);
    // A computer seat's turn comes once the delay has passed.
    rig.table.CurrentSeat = 3;
    const ComputerTurnRule turn(rig.game);
    EXPECT_EQ(turn.NextMoment(0), WaitMoment::AtElapsed(delay + 1));
    EXPECT_EQ(turn.NextMoment(delay), WaitMoment::AtElapsed(delay + 1));
    // A pounce may come at the first reading past the delay, then at every one.
    rig.table.CurrentSeat = 1;
    const PounceRule pounce(rig.game);
    EXPECT_EQ(pounce.NextMoment(0), WaitMoment::AtElapsed(delay + 1));
    EXPECT_EQ(pounce.NextMoment(delay), WaitMoment::AtElapsed(delay + 1));
    EXPECT_EQ(pounce.NextMoment(delay + 1), WaitMoment::NextReading());
    EXPECT_EQ(pounce.NextMoment(delay + 40), WaitMoment::NextReading());
  }
}

}  // namespace
}  // namespace kerblo
