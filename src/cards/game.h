// The context of one card game: the door it is played through, the table, the
// random generator and the caller's record. Every operation of the game takes it.
#pragma once

#include "cards/random.h"
#include "cards/table.h"
#include "records/player_record.h"
#include "shell/door.h"

namespace kerblo {

struct Game {
  Door& door;
  Table& table;
  Random& random;
  PlayerRecord& player;

  DoorConsole& Console() { return door.console; }
  Seat& SeatAt(int seat) { return table.Seats[static_cast<std::size_t>(seat)]; }
  Seat& Current() { return SeatAt(table.CurrentSeat); }
};

// Reseeds the generator from the door's clock.
void ReseedFromClock(Game& game);
inline int RandomBelow(Game& game, int n) { return game.random.RandomBelow(n); }

}  // namespace kerblo
