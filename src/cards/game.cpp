// The game context's helpers.
#include "cards/game.h"

#include "shell/prompts.h"

namespace kerblo {

void ReseedFromClock(Game& game) { game.random.ReseedFromClock(game.door.clock.Now()); }

void PauseUnlessLeaving(Game& game) {
  if (!game.door.state.LeaveNow) PauseForKey(game.door);
}

}  // namespace kerblo
