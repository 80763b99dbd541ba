// The card engine's context: the table, the random generator, the time of day
// it reseeds from, and the voice through which it tells what happens. The engine
// knows nothing of the door: the table layer gives it the time and turns its
// events into what the caller sees.
#pragma once

#include <cstddef>

#include "cards/random.h"
#include "cards/table.h"
#include "cards/table_event.h"

namespace kerblo {

// Tells the engine the time of day whenever it reseeds.
class DayClock {
 public:
  virtual ~DayClock() = default;
  virtual TimeOfDay Now() = 0;
};

struct CardGame {
  Table& table;
  Random& random;
  DayClock& clock;
  TableVoice& voice;

  Seat& SeatAt(int seat) { return table.Seats[static_cast<std::size_t>(seat)]; }
  Seat& Current() { return SeatAt(table.CurrentSeat); }
  void Tell(TableEvent::Kind kind, int seat, Card card = 0, int count = 0) {
    voice.Tell(TableEvent{kind, seat, card, count});
  }
};

// Reseeds the generator from the time of day.
inline void ReseedFromClock(CardGame& game) { game.random.ReseedFromClock(game.clock.Now()); }
inline int RandomBelow(CardGame& game, int n) { return game.random.RandomBelow(n); }

}  // namespace kerblo
