// One whole game, from the level question to the score: the table is drawn,
// the caller's command keys are awaited while the computer seats play on their
// own and may pounce, and the caller's record is updated at the end.
#pragma once

#include <cstdint>

#include "table/game.h"

namespace kerblo {

// Plays one game. On return the game is over; LeaveNow tells the menu whether
// the caller must leave.
void PlayGame(Game& game);

// The table of a game already dealt (Level, hands, top card and CurrentSeat set):
// the loop of drawings, waits and commands until a seat has won, the caller quit
// or must leave, then the score.
void PlayTable(Game& game);

// Carries out the caller's command key at the table. Returns what the table
// needs before the next wait.
struct CommandResult {
  bool redraw = false;
  bool full = false;  // the redraw clears the screen first
  bool quit = false;  // the caller confirmed Q
};
CommandResult TableCommand(Game& game, std::uint8_t key);

}  // namespace kerblo
