// Helpers of the card game rig.
#include "support/game_rig.h"

#include "cards/card.h"
#include "cards/hand.h"

namespace kerblo::testing {

void GameRig::PutCards(int first, std::string_view cards) {
  int slot = first;
  for (const std::string_view entry : HandEntries(cards)) {
    table.Deck[static_cast<std::size_t>(slot++)].card = ParseCardName(entry);
  }
}

}  // namespace kerblo::testing
