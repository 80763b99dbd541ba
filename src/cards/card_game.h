// The card engine's context: the table, the random generator, the clock it
// reseeds from, and the voice through which it tells the table what happens. The
// engine knows nothing of the door; the table layer gives it a voice that speaks
// through the door console and pauses for the caller.
#pragma once

#include <string_view>

#include "cards/random.h"
#include "cards/table.h"
#include "terminal/ansi.h"
#include "terminal/clock.h"

namespace kerblo {

// What the engine says while it plays (dealing, a reshuffle, an action card's
// effect), and the pause after each event so that the caller can read it.
class TableVoice {
 public:
  virtual ~TableVoice() = default;
  virtual void Color(PcColor color) = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLn(std::string_view text) = 0;
  virtual void Pause() = 0;
};

struct CardGame {
  Table& table;
  Random& random;
  Clock& clock;
  TableVoice& voice;

  Seat& SeatAt(int seat) { return table.Seats[static_cast<std::size_t>(seat)]; }
  Seat& Current() { return SeatAt(table.CurrentSeat); }
};

// Reseeds the generator from the clock.
inline void ReseedFromClock(CardGame& game) { game.random.ReseedFromClock(game.clock.Now()); }
inline int RandomBelow(CardGame& game, int n) { return game.random.RandomBelow(n); }

}  // namespace kerblo
