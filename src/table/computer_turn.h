// The computer seats at the table: a whole turn with its announcement, when a
// seat is ready to play, and its pounce on the caller with a copy of the top
// card. The tests of readiness and of the pounce only answer; the game loop
// carries out the turn or the pounce that came due.
#pragma once

#include <cstdint>

#include "door/watchdog.h"
#include "table/game.h"

namespace kerblo {

// One whole turn of the computer seat CurrentSeat: the announcement line when
// announce, a copy of the top card laid first without its effect, the normal
// play, then the turn passes on. The caller draws the table again afterwards.
void ComputerTurn(Game& game, bool announce);

// Made on every pass of the wait while a computer seat has the turn: reseeds
// from the clock and says whether the level's delay has passed.
bool ComputerSeatReady(Game& game, std::int32_t elapsed_seconds);

// Made on every pass of the wait during the caller's turn: reseeds from the
// clock and, once the delay has passed, gives a random computer seat one chance
// in fifteen to pounce, if it holds a copy of the top card. Returns that seat,
// or 0 when none pounces at this reading; never a seat when it is not the
// caller's turn. Nothing is laid: Pounce does that.
int PouncingSeat(Game& game, std::int32_t elapsed_seconds);

// The pounce of the seat PouncingSeat named: it lays its copy of the top card
// with its effect, screams, the caller pauses, and the turn passes on from the
// pouncing seat. The table is drawn again afterwards, with no key to handle.
void Pounce(Game& game, int seat);

// The rule of the table's wait on a computer seat's turn: due once the level's
// delay has passed (ComputerSeatReady), when ready tells the game loop to play
// the seat's turn.
class ComputerTurnRule : public WaitRule {
 public:
  explicit ComputerTurnRule(Game& game) : game_(game) {}
  bool Due(std::int32_t elapsed_seconds) override;
  WaitMoment NextMoment(std::int32_t elapsed_seconds) const override;
  bool ready = false;

 private:
  Game& game_;
};

// The rule of the table's wait on the caller's turn: due when a computer seat
// pounces (PouncingSeat), which seat tells the game loop; once the delay has
// passed that can happen at every reading of the clock.
class PounceRule : public WaitRule {
 public:
  explicit PounceRule(Game& game) : game_(game) {}
  bool Due(std::int32_t elapsed_seconds) override;
  WaitMoment NextMoment(std::int32_t elapsed_seconds) const override;
  int seat = 0;

 private:
  Game& game_;
};

}  // namespace kerblo
