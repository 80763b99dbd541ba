// A computer seat's turn and pounce, with the lines and pauses the caller sees.
#include "table/computer_turn.h"

#include "cards/computer_player.h"
#include "cards/rules.h"
#include "door/prompts.h"
#include "table/remarks.h"

namespace kerblo {

void ComputerTurn(Game& game, bool announce) {
  if (announce) game.Console().DoorWriteLn("[" + game.Current().Name + " plays]");
  PlayIdenticalCard(game, game.table.CurrentSeat, false);
  ComputerPlay(game);
  AdvanceTurn(game.table);
}

bool ComputerSeatReady(Game& game, std::int32_t elapsed_seconds) {
  ReseedFromClock(game);
  return elapsed_seconds > PlayDelay(game.table.Level);
}

bool PounceTest(Game& game, std::int32_t elapsed_seconds) {
  if (game.table.CurrentSeat != 1) return false;
  ReseedFromClock(game);
  const int seat = 2 + RandomBelow(game, 3);
  if (elapsed_seconds <= PlayDelay(game.table.Level)) return false;
  if (RandomBelow(game, 15) != 2) return false;
  if (!PlayIdenticalCard(game, seat, true)) return false;
  SayQuote(game.Console(), "Pounced on you!", "screamed " + game.SeatAt(seat).Name + ".");
  PauseForKey(game.door);
  // The pouncing seat's own step, made after its card's effect, so the victim
  // of a Skip or a Take card is passed over.
  AdvanceTurn(game.table);
  return true;
}

}  // namespace kerblo
