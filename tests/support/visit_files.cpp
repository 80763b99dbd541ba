// The checks of a visit's files for the program tests.
#include "support/visit_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "support/bulletin_reader.h"
#include "support/record_fixture.h"

namespace kerblo::testing {
namespace {

// The bytes of a file (empty when missing).
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string Describe(const PlayerRecord& record) {
  std::ostringstream text;
  text << '"' << record.UserName << "\" experience " << record.Experience;
  // The level is itself the index into Stats, so slot 0 is left out of the text.
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& s = record.Stats[static_cast<std::size_t>(level)];
    text << " | L" << level << " games " << s.Games << " wins " << s.Wins << " score " << s.Score
         << " high " << s.HighScore;
  }
  return text.str();
}

// The order of the records is kept, so comparing two such lists also compares the order.
std::vector<std::string> Describe(const std::vector<PlayerRecord>& records) {
  std::vector<std::string> texts;
  for (const PlayerRecord& record : records) texts.push_back(Describe(record));
  return texts;
}

// Builds the record a new player should have after these games at one level. Scores 57, -20 and 36
// give 3 games, 2 wins, score 73, high 57 and experience 8.
PlayerRecord AfterGames(const std::string& name, int level,
                        const std::vector<std::int32_t>& scores) {
  PlayerRecord record;
  record.UserName = name;
  LevelStats& stats = record.Stats[static_cast<std::size_t>(level)];
  for (const std::int32_t score : scores) {
    ++stats.Games;
    stats.Score += score;
    // A score of 0 or less counts as a game and goes into the total, but brings no win, experience
    // or high score.
    if (score > 0) {
      ++stats.Wins;
      // The tenth is rounded down for each game separately: 57 and 36 give 5 + 3 = 8, not the 9
      // that their sum would give. The sum is computed as int, hence the cast back to 16 bits.
      record.Experience = static_cast<std::uint16_t>(record.Experience + score / 10);
      if (stats.HighScore < score) stats.HighScore = static_cast<std::int16_t>(score);
    }
  }
  return record;
}

::testing::AssertionResult BulletinsList(const ScratchDir& dir,
                                         const std::vector<PlayerRecord>& players) {
  return BulletinsList(dir.Path(), players);
}

::testing::AssertionResult BulletinsList(const std::filesystem::path& dir,
                                         const std::vector<PlayerRecord>& players) {
  // One list of rows for each of the five tables; BulletinRows must give a player's row for table
  // t at index t.
  std::vector<std::vector<std::string>> expected(5);
  for (const PlayerRecord& player : players) {
    const std::vector<std::string> rows = BulletinRows(player);
    for (std::size_t t = 0; t < expected.size(); ++t) expected[t].push_back(rows[t]);
  }
  // Both sides are sorted before they are compared, so the order of rows in a bulletin is not
  // checked, while a missing, extra or doubled row still is.
  for (auto& rows : expected) std::sort(rows.begin(), rows.end());
  const std::string bbs = ReadWhole(dir / "KERBLO.BBS");
  const std::string ans = ReadWhole(dir / "KERBLO.ANS");
  // A missing KERBLO.BBS reads as empty and passes this test, so it is left to the reading below;
  // a missing KERBLO.ANS already fails the next one.
  if (bbs.find('\x1b') != std::string::npos) {
    return ::testing::AssertionFailure() << "KERBLO.BBS holds an escape character";
  }
  if (ans.find('\x1b') == std::string::npos || !ans.ends_with("\x1b[0m\r\n")) {
    return ::testing::AssertionFailure() << "KERBLO.ANS lacks its colours or its closing reset";
  }
  // With its sequences taken out the coloured bulletin goes through the same reader, and must hold
  // the same rows as the plain one.
  for (const auto& [name, text] :
       {std::pair{"KERBLO.BBS", bbs}, std::pair{"KERBLO.ANS", WithoutSequences(ans)}}) {
    const Bulletin bulletin = ReadBulletin(text);
    if (!bulletin.fault.empty()) {
      return ::testing::AssertionFailure() << name << ": " << bulletin.fault << "\n" << text;
    }
    for (std::size_t t = 0; t < expected.size(); ++t) {
      // The fault test above must come first, as tables is indexed here without a look at its
      // size. The rows are copied because bulletin is const and sorting changes them.
      std::vector<std::string> rows = bulletin.tables[t].rows;
      std::sort(rows.begin(), rows.end());
      if (rows != expected[t]) {
        auto failure = ::testing::AssertionFailure()
                       << name << ", table " << bulletin.tables[t].label << ": rows\n";
        for (const auto& row : rows) failure << "  [" << row << "]\n";
        failure << "expected\n";
        for (const auto& row : expected[t]) failure << "  [" << row << "]\n";
        return failure;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kerblo::testing
