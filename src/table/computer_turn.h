// The computer seats at the table: a whole turn with its announcement, the wait
// before a seat plays, and its pounce on the caller with a copy of the top card.
#pragma once

#include <cstdint>

#include "table/game.h"

namespace kerblo {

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
