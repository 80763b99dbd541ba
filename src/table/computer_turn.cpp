// A computer seat's turn and pounce, with the lines and pauses the caller sees.
#include "table/computer_turn.h"

#include <string>

#include "cards/card.h"
#include "cards/computer_player.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "door/prompts.h"
#include "table/remarks.h"

namespace kerblo {

void ComputerTurn(Game& game, bool announce) {
  if (announce) {
    game.Console().DoorWriteLn("[" + std::string(SeatName(game.table.CurrentSeat)) + " plays]");
  }
  PlayIdenticalCard(game, game.table.CurrentSeat, false);
  ComputerPlay(game);
  AdvanceTurn(game.table);
}

bool ComputerSeatReady(Game& game, std::int32_t elapsed_seconds) {
  ReseedFromClock(game);
  return elapsed_seconds > PlayDelay(game.table.Level);
}

int PouncingSeat(Game& game, std::int32_t elapsed_seconds) {
  if (game.table.CurrentSeat != 1) return 0;
  ReseedFromClock(game);
  const int seat = 2 + RandomBelow(game, 3);
  if (elapsed_seconds <= PlayDelay(game.table.Level)) return 0;
  if (RandomBelow(game, 15) != 2) return 0;
  const std::string top_name = CardShortName(game.table.TopCard());
  const auto copy = [&](std::string_view entry) { return entry == top_name; };
  return FirstHandEntry(game.SeatAt(seat).Hand, copy) ? seat : 0;
}

void Pounce(Game& game, int seat) {
  PlayIdenticalCard(game, seat, true);
  SayQuote(game.Console(), "Pounced on you!", "screamed " + std::string(SeatName(seat)) + ".");
  PauseForKey(game.door);
  // The pouncing seat's own step, made after its card's effect, so the victim
  // of a Skip or a Take card is passed over.
  AdvanceTurn(game.table);
}

bool ComputerTurnRule::Due(std::int32_t elapsed_seconds) {
  ready = ComputerSeatReady(game_, elapsed_seconds);
  return ready;
}

WaitMoment ComputerTurnRule::NextMoment(std::int32_t) const {
  return WaitMoment::AtElapsed(PlayDelay(game_.table.Level) + 1);
}

bool PounceRule::Due(std::int32_t elapsed_seconds) {
  seat = PouncingSeat(game_, elapsed_seconds);
  return seat != 0;
}

WaitMoment PounceRule::NextMoment(std::int32_t elapsed_seconds) const {
  // The generator is reseeded from the clock on every pass, so each new
  // reading is a new chance.
  const int delay = PlayDelay(game_.table.Level);
  return elapsed_seconds > delay ? WaitMoment::NextReading() : WaitMoment::AtElapsed(delay + 1);
}

}  // namespace kerblo
