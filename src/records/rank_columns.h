// The columns of one rankings row, shared by the rankings view and the bulletins,
// which show the same texts in their own colours.
#pragma once

#include <string>
#include <vector>

#include "records/player_record.h"
#include "records/rankings.h"

namespace kerblo {

enum class RankColumn { kName, kExperience, kTitle, kGames, kWins, kScore, kAverage, kHigh };

struct RankCell {
  RankColumn column;
  std::string text;  // padded to the column's width (the title is not)
};

// The cells of a record's row under key, in order: name and experience always;
// the title for key 0; for a level the games, and, when the player has games
// there, wins, score, average (truncated toward zero) and high score.
std::vector<RankCell> RankRowCells(const PlayerRecord& record, RankKey key);

// A rule of count "═" in code page 437, under and over the rankings' lists.
std::string DoubleRule(int count);

// The column headers with their widths.
inline constexpr const char* kExperienceHeader = "User Name           Experience     Title";
inline constexpr const char* kLevelHeader =
    "User Name           Experience     Games     Wins      Score     Average   High";

}  // namespace kerblo
