// The end of a game: who has won, what the game scores and what it adds to the
// caller's record and to the total of the visit.
#pragma once

#include <cstdint>

#include "table/game.h"

namespace kerblo {

// The points of the cards left in a seat's hand (W 3, W4 4, action cards 2,
// number cards 1).
std::int32_t HandPoints(const Table& table, int seat);

// The first seat, in the order 1 to 4, whose hand is empty; 0 when none is.
// Uses the CardCounts the last table drawing refreshed.
int WinningSeat(const TableView& view);

// Announces the winner, scores the game (a win: the points left in the three
// computer hands, with Wins, Experience and HighScore; a loss: minus the points
// left in the caller's hand) and shows the score lines.
void ScoreWin(Game& game, int winner);

// Scores a game that ended without a winner (the caller quit or must leave):
// minus the points left in the caller's hand.
void ScoreLoss(Game& game);

// "Your score this game is ..." and the series total; adds GameScore to the
// level's Score and to SeriesTotal.
void ShowScoreLines(Game& game);

}  // namespace kerblo
