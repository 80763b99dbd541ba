// Texts and widths of the rankings row.
#include "records/rank_columns.h"

#include "records/experience_title.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo {

// Turns a player's record into padded cells that line up under the header texts, ending the row
// early where the later columns have nothing to show.
std::string DoubleRule(int count) {
  // Three bytes in UTF-8 but one in code page 437, so a single char can be repeated.
  static const char kDoubleLine = Cp437FromUtf8("═").front();
  return std::string(static_cast<std::size_t>(count), kDoubleLine);
}

std::vector<RankCell> RankRowCells(const PlayerRecord& record, RankKey key) {
  std::vector<RankCell> cells;
  cells.reserve(7);
  cells.push_back({RankColumn::kName, PadText(record.UserName, 19) + " "});
  cells.push_back({RankColumn::kExperience, PadText(NumberText(record.Experience), 15)});
  if (key == 0) {
    cells.push_back({RankColumn::kTitle, std::string(ExperienceTitle(record.Experience))});
    return cells;
  }
  const LevelStats& s = record.Stats[key];
  cells.push_back({RankColumn::kGames, PadText(NumberText(s.Games), 10)});
  // This return also keeps the average below from dividing by zero.
  if (s.Games == 0) return cells;
  cells.push_back({RankColumn::kWins, PadText(NumberText(s.Wins), 10)});
  cells.push_back({RankColumn::kScore, PadText(NumberText(s.Score), 10)});
  // Games widens to int, so the division is signed: -7 over 2 games gives -3.
  cells.push_back({RankColumn::kAverage, PadText(NumberText(s.Score / s.Games), 10)});
  cells.push_back({RankColumn::kHigh, PadText(NumberText(s.HighScore), 4)});
  return cells;
}

}  // namespace kerblo
