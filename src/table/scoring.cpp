// Scoring a finished game into the caller's record.
#include "table/scoring.h"

#include <string>

#include "cards/card.h"
#include "cards/hand.h"
#include "terminal/ansi.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// Sums that wrap at 32 bits as the record's fields do, without signed overflow.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  // Unsigned addition wraps by definition where signed overflow would be undefined, so 2147483647
  // plus 1 comes out as -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t HandPoints(const Table& table, int seat) {
  std::int32_t points = 0;
  for (std::string_view entry : HandEntries(table.Seats.at(static_cast<std::size_t>(seat)).Hand)) {
    points += CardPoints(entry);
  }
  return points;
}

int WinningSeat(const TableView& view) {
  for (int seat = 1; seat <= 4; ++seat) {
    // Goes by the stored counts, not the hands, so a card laid since the last drawing doesn't show
    // here. In a view never drawn every count is still 0, which would name seat 1.
    if (view.CardCount[static_cast<std::size_t>(seat)] == 0) return seat;
  }
  return 0;
}

void ScoreWin(Game& game, int winner) {
  DoorConsole& con = game.Console();
  Table& table = game.table;
  con.DoorColor(PcColor::kYellow);
  // Any winner other than 1 is scored as the caller's loss, so a result of 0 from WinningSeat must
  // not be passed on to here.
  if (winner == 1) {
    con.DoorWriteLn(game.door.info.CallerName + " is the winner!");
    const std::int32_t bertha = HandPoints(table, 2);
    const std::int32_t eddie = HandPoints(table, 3);
    const std::int32_t sam = HandPoints(table, 4);
    game.scores.GameScore = sam + eddie + bertha;
    con.DoorWriteLn("Aunt Bertha: -" + NumberText(bertha));
    con.DoorWriteLn("Fast Eddie : -" + NumberText(eddie));
    con.DoorWriteLn("Silent Sam : -" + NumberText(sam));
    LevelStats& stats = game.StatsOfLevel();
    stats.Wins = WrappingAdd(stats.Wins, 1);
    // Whole tens only: a game of 47 points adds 4, one of 9 adds nothing. The sum is kept to 16
    // bits.
    game.player.Experience =
        static_cast<std::uint16_t>(game.player.Experience + game.scores.GameScore / 10);
    if (stats.HighScore < game.scores.GameScore) {
      stats.HighScore = static_cast<std::int16_t>(game.scores.GameScore & 0xFFFF);
    }
    if (game.visit_record != nullptr) {
      game.visit_record->NoteWin(static_cast<std::size_t>(LevelIndex(game.table.Level)),
                                 game.scores.GameScore);
    }
  } else {
    con.DoorWriteLn(std::string(SeatName(winner)) + " is the winner!");
    game.scores.GameScore = -HandPoints(table, 1);
  }
  if (con.AnsiEnabled()) con.DoorWrite(ansi::CursorDown(1));
  ShowScoreLines(game);
}

void ScoreLoss(Game& game) {
  // Wins, Experience and HighScore stay as they were; only the totals in ShowScoreLines change.
  game.scores.GameScore = -HandPoints(game.table, 1);
  ShowScoreLines(game);
}

void ShowScoreLines(Game& game) {
  DoorConsole& con = game.Console();
  Scores& scores = game.scores;
  con.DoorColor(PcColor::kYellow);
  con.DoorWriteLn("Your score this game is " + NumberText(scores.GameScore));
  LevelStats& stats = game.StatsOfLevel();
  // Showing the lines also books the score, so this must run once per game, after GameScore is
  // set. A loss lowers both totals: 30 with a GameScore of -5 becomes 25.
  stats.Score = WrappingAdd(stats.Score, scores.GameScore);
  scores.SeriesTotal = WrappingAdd(scores.SeriesTotal, scores.GameScore);
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWriteLn("Your total score for this series is " + NumberText(scores.SeriesTotal));
}

}  // namespace kerblo
