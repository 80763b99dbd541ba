// The computer seats' one strategy: the first playable card in hand order,
// drawing one card at a time until there is one.
#include "cards/computer_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "support/card_rig.h"
#include "support/card_tables.h"

namespace kerblo {
namespace {

using testing::CardRig;
using testing::SetTable;

TEST(ComputerPlay, LaysTheFirstPlayableCardInHandOrder) {
  const struct {
    const char* top;
    const char* hand;
    const char* laid;
    const char* left;
  } cases[] = {
      {"B2", "G3,R5,B5,", "B5", "G3,R5,"},
      {"B2", "W,B5,", "W", "B5,"},
      {"W", "G3,R5,", "G3", "R5,"},
      {"R5", "B7,G5,R1,", "G5", "B7,R1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hand);
    CardRig rig;
    SetTable(rig.table, c.top, 2);
    rig.table.Seats[2].Hand = c.hand;
    EXPECT_TRUE(ComputerPlay(rig.game));
    EXPECT_EQ(rig.table.Seats[2].Hand, c.left);
    EXPECT_EQ(CardShortName(rig.table.TopCard()), c.laid);
    EXPECT_EQ(rig.table.NextDraw, 60);
  }
}

TEST(ComputerPlay, DrawsOneAtATimeUntilACardCanBeLaid) {
  CardRig rig;
  SetTable(rig.table, "R5", 3);
  rig.PutCards(60, "G1,Y2,B8,R8,G7,");
  rig.table.Seats[3].Hand = "B7,";
  EXPECT_TRUE(ComputerPlay(rig.game));
  EXPECT_EQ(rig.table.Seats[3].Hand, "B7,G1,Y2,B8,");
  EXPECT_EQ(CardShortName(rig.table.TopCard()), "R8");
  EXPECT_EQ(rig.table.NextDraw, 64);
  // No event for the draws: only the laid card's, which has no effect.
  EXPECT_EQ(rig.TakeEvents(), std::vector<TableEvent>{testing::Event(TableEvent::Kind::kCardEffect,
                                                                     3, ParseCardName("R8"))});
}

}  // namespace
}  // namespace kerblo
