// Helpers of the card game rig.
#include "support/game_rig.h"

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"

namespace kerblo::testing {

// The text "R5,GS,W," with first 30 fills slots 30, 31 and 32; they must lie within the deck.
void GameRig::PutCards(int first, std::string_view cards) {
  int slot = first;
  for (const std::string_view entry : HandEntries(cards)) {
    table.Deck[static_cast<std::size_t>(slot++)].card = ParseCardName(entry);
  }
}

// Call this before PutCards, since it builds the deck anew. hands needs four entries, hands[0]
// going to seat 1; their cards are not taken out of the deck.
void Deal(GameRig& rig, int level, int current, const char* top, std::vector<const char*> hands) {
  BuildDeck(rig.table);
  rig.table.Level = static_cast<Level>(level);
  rig.table.CurrentSeat = static_cast<std::uint8_t>(current);
  rig.table.Direction = 1;
  rig.table.TopIndex = 1;
  rig.table.Deck[1].card = ParseCardName(top);
  rig.table.NextDraw = 30;
  for (int seat = 1; seat <= 4; ++seat) rig.table.Seats[seat].Hand = hands[seat - 1];
}

}  // namespace kerblo::testing
