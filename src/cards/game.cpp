// The game context's helpers.
#include "cards/game.h"

namespace kerblo {

void ReseedFromClock(Game& game) { game.random.ReseedFromClock(game.door.clock.Now()); }

}  // namespace kerblo
