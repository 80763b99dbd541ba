// Aunt Bertha, Fast Eddie and Silent Sam: which card a computer seat lays and
// how long it waits at each level before it plays.
#pragma once

#include <cstdint>

#include "cards/card_game.h"
#include "cards/level.h"

namespace kerblo {

// Whole seconds a computer seat waits before it plays, by Level (1 Insane 0,
// 2 Championship 1, 3 Intermediate 5, 4 Novice 10). A delay has passed when the
// elapsed seconds are greater than this.
int PlayDelay(Level level);

// The normal play of CurrentSeat: the first card of its hand, in the order
// received, that may be laid on the top card, drawing one card at a time until
// there is one; the card's effect is applied. Returns false when the seat holds
// no playable card and can draw none (its hand is full, or no card is left to
// draw): it then lays nothing and its turn simply ends.
bool ComputerPlay(CardGame& game);

}  // namespace kerblo
