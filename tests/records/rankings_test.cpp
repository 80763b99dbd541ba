// The rank order, the partition sort of the fifteen slots, and LoadRankings over
// record files of every size class.
#include "records/rankings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/record_fixture.h"
#include "support/visit_files.h"

namespace kerblo {
namespace {

using testing::LevelPlayer;
using testing::Player;
using testing::ScratchDir;
using testing::WriteRecordFile;

// Tests the ranking from its smallest rule up to whole files. RanksAhead decides a pair,
// RankValueOf must order records the same way, and SortRankTable arranges slots by that order.
// LoadRankings and LoadAllRankings then read record files written to a scratch directory. Key 0
// ranks by experience and keys 1 to 4 by the statistics of that level. Ties matter throughout: the
// sort does not keep equal records in their first order, so the expected tables depend on when and
// how often it runs.
TEST(RanksAhead, ExperienceIsUnsigned) {
  const struct {
    std::uint16_t a, b;
    bool ahead;
  } cases[] = {{5, 4, true}, {4, 5, false}, {7, 7, false}, {65535, 0, true}, {0, 65535, false}};
  // Read as a signed 16-bit number, 65535 would be -1 and fall behind 0, so the last two pairs
  // fail if the comparison loses its unsigned type.
  for (const auto& c : cases) {
    EXPECT_EQ(RanksAhead(Player("a", c.a), Player("b", c.b), 0), c.ahead) << c.a << " " << c.b;
  }
}

TEST(RanksAhead, LevelTieBreaks) {
  // The statistics are listed as games, wins, score and high score, so {9, 3, 0, 0} is nine games
  // with three wins. Each step is reached only when the ones before it tie.
  const struct {
    const char* why;
    LevelStats a, b;
    bool ahead;
  } cases[] = {
      {"more wins", {9, 3, 0, 0}, {1, 2, 900, 900}, true},
      {"fewer wins", {1, 2, 900, 900}, {9, 3, 0, 0}, false},
      {"wins are signed", {0, -1, 0, 0}, {0, 0, 0, 0}, false},
      {"equal wins, fewer games", {4, 2, 0, 0}, {5, 2, 100, 100}, true},
      {"equal wins, more games", {5, 2, 100, 100}, {4, 2, 0, 0}, false},
      {"games are unsigned", {65535, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"never played beats played and lost", {0, 0, 0, 0}, {3, 0, -40, 0}, true},
      {"then the higher score", {3, 1, 10, 0}, {3, 1, -10, 50}, true},
      {"score is signed", {3, 1, -10, 50}, {3, 1, 10, 0}, false},
      {"then the higher high score", {3, 1, 10, 5}, {3, 1, 10, -5}, true},
      {"high score is signed", {3, 1, 10, -32768}, {3, 1, 10, 32767}, false},
      {"all equal", {3, 1, 10, 5}, {3, 1, 10, 5}, false},
  };
  for (const auto& c : cases) {
    PlayerRecord a = Player("a");
    PlayerRecord b = Player("b");
    a.Stats[2] = c.a;
    b.Stats[2] = c.b;
    EXPECT_EQ(RanksAhead(a, b, 2), c.ahead) << c.why;
    // Only the key's own level counts.
    a.Stats[3].Wins = 1000;
    // Record a now leads by far in level 3 and in experience, yet the result for key 2 must stay
    // the same, also in the cases where a ranks behind.
    a.Experience = 1000;
    EXPECT_EQ(RanksAhead(a, b, 2), c.ahead) << c.why << " (other fields differ)";
  }
}

TEST(RankValueOf, OrdersExactlyAsRanksAhead) {
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(4);
  // Small ranges so that ties at every step come up often.
  const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
  const auto any_record = [&] {
    // The four possible values are 0, 21845, 43690 and 65535. The upper two have the top bit set,
    // so a signed comparison would show.
    PlayerRecord r = Player("r", static_cast<std::uint16_t>(pick(0, 3) * 21845));
    for (int level = 1; level <= 4; ++level) {
      // Values 0 to 3 each push one field of the level to the end of its type, and 4 leaves the
      // level without an extreme.
      const int extreme = pick(0, 4);
      // Dividing and multiplying by 65536 leaves a score of -65536, 0 or 65536: 70000 becomes
      // 65536 and 60000 becomes 0. Such scores differ only above their low 16 bits, so a rank
      // value that kept just those bits would fail.
      r.Stats[level] = LevelStats{static_cast<std::uint16_t>(extreme == 0 ? 65535 : pick(0, 2)),
                                  extreme == 1 ? -2147483647 - 1 : pick(-1, 1),
                                  extreme == 2 ? 2147483647 : pick(-70000, 70000) / 65536 * 65536,
                                  static_cast<std::int16_t>(extreme == 3 ? -32768 : pick(-1, 1))};
    }
    return r;
  };
  for (int round = 0; round < 20000; ++round) {
    const PlayerRecord a = any_record();
    // In every third round b is a copy of a, a full tie, where neither record may be ahead.
    const PlayerRecord b = round % 3 == 0 ? a : any_record();
    for (RankKey key = 0; key <= 4; ++key) {
      // Testing both directions also covers ties: when neither record ranks ahead, neither value
      // may be greater.
      ASSERT_EQ(RankValueOf(a, key) > RankValueOf(b, key), RanksAhead(a, b, key)) << round;
      ASSERT_EQ(RankValueOf(b, key) > RankValueOf(a, key), RanksAhead(b, a, key)) << round;
    }
  }
}

// Slots count from 1, so slot 0 is left out. The caller must keep count within the table.
std::vector<std::string> Names(const Rankings& rankings, int count) {
  std::vector<std::string> names;
  for (int slot = 1; slot <= count; ++slot) names.push_back(rankings.RankTable[slot].UserName);
  return names;
}

// Equal records end where this partitioning leaves them, traced by hand.
TEST(SortRankTable, PartitionsAsTraced) {
  Rankings rankings;
  rankings.RankTable[1] = Player("2a", 2);
  rankings.RankTable[2] = Player("1b", 1);
  rankings.RankTable[3] = Player("2c", 2);
  rankings.RankTable[4] = Player("1d", 1);
  // Within equal experience the later record comes out first here: 2c before 2a, and 1d before 1b.
  // A stable sort would give 2a, 2c, 1b, 1d and fail.
  SortRankTable(rankings, 1, 4, 0);
  EXPECT_EQ(Names(rankings, 4), (std::vector<std::string>{"2c", "2a", "1d", "1b"}));

  rankings.RankTable[1] = Player("a", 5);
  rankings.RankTable[2] = Player("b", 5);
  rankings.RankTable[3] = Player("c", 5);
  // Slot 4 still holds a record from the first part, but the bounds 1 and 3 keep it out of this
  // sort. The three equal records come out reversed.
  SortRankTable(rankings, 1, 3, 0);
  EXPECT_EQ(Names(rankings, 3), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(SortRankTable, SortsFifteenDistinctRecordsBestFirst) {
  Rankings rankings;
  // The values are all different, so the strict comparison below is valid and the order of ties
  // plays no part. Slot 5 holds 65535 and slot 6 holds 0, hence p5 first and p6 last.
  const std::uint16_t experience[15] = {40, 3,    99, 7,  65535, 0, 12, 550,
                                        8,  1000, 2,  64, 77,    5, 300};
  for (int slot = 1; slot <= 15; ++slot) {
    rankings.RankTable[slot] = Player("p" + std::to_string(slot), experience[slot - 1]);
  }
  SortRankTable(rankings, 1, 15, 0);
  for (int slot = 1; slot < 15; ++slot) {
    EXPECT_GT(rankings.RankTable[slot].Experience, rankings.RankTable[slot + 1].Experience) << slot;
  }
  // Names travel with their numbers.
  EXPECT_EQ(rankings.RankTable[1].UserName, "p5");
  EXPECT_EQ(rankings.RankTable[15].UserName, "p6");
}

// The members are built in the order declared, so dir and share must stay above files, which is
// made from both. The one Rankings object is used for several loads within a test, so each load
// has to replace what the last one left.
class LoadRankingsTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
  Rankings rankings;

  // count players p1..pN whose experience is their number times 10.
  void WriteAscending(int count) {
    std::vector<PlayerRecord> records;
    // The best record is the last in the file, so from the sixteenth on each one read must
    // displace another. With 16 records p16 leads and p1 drops out.
    for (int i = 1; i <= count; ++i)
      records.push_back(Player("p" + std::to_string(i), static_cast<std::uint16_t>(i * 10)));
    WriteRecordFile(files.RecordPath(), records);
  }
};

TEST_F(LoadRankingsTest, HoldsTheBestFifteenOfAnySizeOfFile) {
  // RankCount counts the whole file, SlotsFilled stops at 15 and RowsShown at 10. A file of 200
  // records gives 200, 15 and 10, with p200 in slot 1 and p186 in slot 15.
  const struct {
    int count;
    int filled, shown;
  } cases[] = {{1, 1, 1}, {10, 10, 10}, {11, 11, 10}, {15, 15, 10}, {16, 15, 10}, {200, 15, 10}};
  for (const auto& c : cases) {
    WriteAscending(c.count);
    ASSERT_TRUE(LoadRankings(files, 0, rankings).Ok());
    EXPECT_EQ(rankings.RankCount, c.count);
    EXPECT_EQ(rankings.SlotsFilled(), c.filled);
    EXPECT_EQ(rankings.RowsShown(), c.shown);
    for (int slot = 1; slot <= c.filled; ++slot) {
      EXPECT_EQ(rankings.RankTable[slot].UserName, "p" + std::to_string(c.count + 1 - slot))
          << "count " << c.count << " slot " << slot;
    }
    EXPECT_EQ(share.OpenMode, 2);
  }
}

TEST_F(LoadRankingsTest, ALateRecordThatRanksAheadEntersTheTable) {
  std::vector<PlayerRecord> records;
  // Experience falls from 100 to 71, so the first fifteen fill the table and the next fifteen stay
  // out. The last record then pushes out early14, which leaves early13 in slot 15.
  for (int i = 0; i < 30; ++i)
    records.push_back(Player("early" + std::to_string(i), static_cast<std::uint16_t>(100 - i)));
  records.push_back(Player("last", 5000));
  WriteRecordFile(files.RecordPath(), records);
  ASSERT_TRUE(LoadRankings(files, 0, rankings).Ok());
  EXPECT_EQ(rankings.RankCount, 31);
  EXPECT_EQ(rankings.RankTable[1].UserName, "last");
  EXPECT_EQ(rankings.RankTable[2].UserName, "early0");
  EXPECT_EQ(rankings.RankTable[15].UserName, "early13");
}

TEST_F(LoadRankingsTest, PlayersWithoutGamesComeAfterWinnersAndBeforeLosers) {
  // Both winners have one win, so won2 leads with two games against nine. The other two have no
  // wins, and never leads with no games against four.
  WriteRecordFile(files.RecordPath(), {
                                          LevelPlayer("lost", 1, 4, 0, -80, 0),
                                          Player("never"),
                                          LevelPlayer("won", 1, 9, 1, 40, 40),
                                          LevelPlayer("won2", 1, 2, 1, 10, 10),
                                      });
  ASSERT_TRUE(LoadRankings(files, 1, rankings).Ok());
  EXPECT_EQ(Names(rankings, 4), (std::vector<std::string>{"won2", "won", "never", "lost"}));
}

// The rankings as the fifteen records themselves would be sorted and replaced,
// straight from the rules, to hold LoadRankings to the same order of ties.
Rankings ReferenceRankings(const std::vector<PlayerRecord>& records, RankKey key) {
  Rankings r;
  for (const PlayerRecord& record : records) {
    ++r.RankCount;
    if (r.RankCount <= 15) {
      r.RankTable[r.RankCount] = record;
      // A longer file needs the table sorted now, so that slot 15 holds the worst record to
      // compare with. A file of exactly fifteen is left for the sort after the loop, because
      // sorting twice could move ties again.
      if (r.RankCount == 15 && records.size() > 15) SortRankTable(r, 1, 15, key);
    } else if (RanksAhead(record, r.RankTable[15], key)) {
      r.RankTable[15] = record;
      // The whole table is sorted after each replacement, since each pass can also reorder equal
      // records. A newcomer that only ties with slot 15 does not get in.
      SortRankTable(r, 1, 15, key);
    }
  }
  // An empty file has no range to sort and keeps a count of 0.
  if (records.size() <= 15 && !records.empty()) SortRankTable(r, 1, r.RankCount, key);
  return r;
}

TEST_F(LoadRankingsTest, TiesEndInTheOrderThePartitioningLeaves) {
  std::mt19937 random(11);
  // With a spread of 3 most records tie with others; with a wide one most are
  // distinct, and those that tie do so among records that do not.
  for (const int spread : {3, 60000}) {
    for (const int count : {4, 9, 15, 16, 60, 400}) {
      std::vector<PlayerRecord> records;
      for (int i = 0; i < count; ++i) {
        // Each name holds the record's index, so comparing names shows exactly where each tied
        // record ended.
        PlayerRecord r =
            Player("n" + std::to_string(i), static_cast<std::uint16_t>(random() % spread));
        for (int level = 1; level <= 4; ++level) {
          r.Stats[level] = LevelStats{static_cast<std::uint16_t>(random() % spread),
                                      static_cast<std::int32_t>(random() % 3), 0, 0};
        }
        records.push_back(r);
      }
      // Now and then the next record equals one already read.
      for (int i = 1; i < count; i += 7) records[i].Stats = records[i - 1].Stats;
      WriteRecordFile(files.RecordPath(), records);
      for (RankKey key = 0; key <= 4; ++key) {
        ASSERT_TRUE(LoadRankings(files, key, rankings).Ok());
        const Rankings expected = ReferenceRankings(records, key);
        EXPECT_EQ(Names(rankings, rankings.SlotsFilled()), Names(expected, expected.SlotsFilled()))
            << "count " << count << " key " << int(key) << " spread " << spread;
      }
    }
  }
}

// Turns the count and the filled slots into text, so that two tables compare in one step and a
// wrong count fails as well.
std::vector<std::string> Rows(const Rankings& rankings) {
  std::vector<std::string> rows{"count " + std::to_string(rankings.RankCount)};
  for (int slot = 1; slot <= rankings.SlotsFilled(); ++slot) {
    rows.push_back(testing::Describe(rankings.RankTable[slot]));
  }
  return rows;
}

TEST_F(LoadRankingsTest, OneReadingGivesTheFiveTablesOfFiveReadings) {
  for (const auto& [what, bytes] : testing::RankingCases()) {
    testing::WriteBytes(files.RecordPath(), bytes);
    AllRankings all;
    ASSERT_TRUE(LoadAllRankings(files, all).Ok()) << what;
    // The stored records are read back and ranked by the reference too, so an error shared by both
    // loaders would still show.
    const std::vector<PlayerRecord> records = testing::ReadRecordFile(files.RecordPath());
    for (RankKey key = 0; key <= 4; ++key) {
      Rankings one;
      ASSERT_TRUE(LoadRankings(files, key, one).Ok()) << what;
      EXPECT_EQ(Rows(all[key]), Rows(one)) << what << ", key " << int(key);
      EXPECT_EQ(Rows(all[key]), Rows(ReferenceRankings(records, key)))
          << what << ", key " << int(key);
    }
    EXPECT_EQ(share.OpenMode, 2);
  }
}

TEST_F(LoadRankingsTest, MissingFileIsAnError) {
  const Outcome outcome = LoadRankings(files, 0, rankings);
  EXPECT_EQ(outcome.ExitCode, kDosFileNotFound);
  // The count stays 0, so a caller that goes on to show the table finds no rows.
  EXPECT_EQ(rankings.RankCount, 0);
}

TEST_F(LoadRankingsTest, CountsWholeRecordsAcrossReadBlocks) {
  // Sizes around the reader's blocks of 809 records, whole and cut short.
  for (const std::size_t records :
       {0u, 1u, 63u, 64u, 65u, 128u, 129u, 808u, 809u, 810u, 1618u, 1619u}) {
    // The 80 extra bytes are one short of a record, the longest tail that must not be counted. A
    // block of 809 records is 65,529 bytes, so 810 and 1619 records put a single record into a
    // further block.
    for (const std::size_t extra : {0u, 1u, 80u}) {
      std::vector<PlayerRecord> all;
      for (std::size_t i = 0; i < records; ++i) {
        all.push_back(Player("p" + std::to_string(i), static_cast<std::uint16_t>(i)));
      }
      testing::WriteBytes(files.RecordPath(), testing::EncodeAll(all) + std::string(extra, '\x1e'));
      ASSERT_TRUE(LoadRankings(files, 0, rankings).Ok());
      EXPECT_EQ(rankings.RankCount, records) << records << "+" << extra;
      // Experience rises with the index, so the last record must lead. With no records there is no
      // slot to look at.
      if (records > 0) {
        EXPECT_EQ(rankings.RankTable[1].UserName, "p" + std::to_string(records - 1));
      }
    }
  }
}

TEST_F(LoadRankingsTest, BytesAfterTheLastWholeRecordAreNotARecord) {
  std::string bytes = testing::EncodeAll({Player("a", 1), Player("b", 2)});
  // The tail repeats the start of a's record, name included, so a reader that accepted it would
  // count three.
  bytes += bytes.substr(0, 40);  // a record cut short by a crash
  testing::WriteBytes(files.RecordPath(), bytes);
  ASSERT_TRUE(LoadRankings(files, 0, rankings).Ok());
  EXPECT_EQ(rankings.RankCount, 2);
  EXPECT_EQ(Names(rankings, 2), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace kerblo
