// Aunt Bertha, Fast Eddie and Silent Sam: how a computer seat plays its turn,
// how long it waits at each level, and its pounce on the caller with a copy of
// the top card.
#pragma once

#include <cstdint>

#include "cards/game.h"

namespace kerblo {

// Whole seconds a computer seat waits before it plays, by Level (1 Insane 0,
// 2 Championship 1, 3 Intermediate 5, 4 Novice 10). A delay has passed when the
// elapsed seconds are greater than this.
int PlayDelay(std::uint8_t level);

// The normal play of CurrentSeat: the first card of its hand, in the order
// received, that may be laid on the top card, drawing one card at a time until
// there is one; the card's effect is applied. Returns false when the seat holds
// no playable card and can draw none (its hand is full, or no card is left to
// draw): it then lays nothing and its turn simply ends.
bool ComputerPlay(Game& game);

// One whole turn of the computer seat CurrentSeat: the announcement line when
// announce, a copy of the top card laid first without its effect, the normal
// play, then the turn passes on. The caller draws the table again afterwards.
void ComputerTurn(Game& game, bool announce);

// Made on every poll of the wait while a computer seat has the turn: reseeds
// from the clock and says whether the level's delay has passed.
bool ComputerSeatReady(Game& game, std::int32_t elapsed_seconds);

// Made on every poll of the wait during the caller's turn: reseeds from the
// clock and, once the delay has passed, gives a random computer seat one chance
// in fifteen to lay a copy of the top card with its effect. Returns true when
// one pounced: the line and the pause are done and the turn has passed on from
// the pouncing seat; the wait ends with no key to handle. Never pounces when
// it is not the caller's turn.
bool PounceTest(Game& game, std::int32_t elapsed_seconds);

}  // namespace kerblo
