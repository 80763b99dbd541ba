// The visit's saves onto the record as the file holds it: whatever the sysop
// changed between the load and a save stays, the visit's gains are added once
// each, a record gone comes back with only the gains since the last save, and
// a name changed in the visit's presence slot is saved under.
#include "records/visit_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/presence_file.h"
#include "support/door_rig.h"
#include "support/record_fixture.h"
#include "support/visit_files.h"

namespace kerblo {
namespace {

using testing::Describe;
using testing::LevelPlayer;
using testing::Player;
using testing::ReadRecordFile;
using testing::WriteRecordFile;

// A won game at level as the table scores it into the visit's record.
void Win(VisitRecord& visit, std::size_t level, std::int32_t score) {
  LevelStats& stats = visit.current.Stats[level];
  ++stats.Games;
  ++stats.Wins;
  stats.Score += score;
  visit.current.Experience = static_cast<std::uint16_t>(visit.current.Experience + score / 10);
  if (stats.HighScore < score) stats.HighScore = static_cast<std::int16_t>(score);
  visit.NoteWin(level, score);
}

void Lose(VisitRecord& visit, std::size_t level, std::int32_t score) {
  ++visit.current.Stats[level].Games;
  visit.current.Stats[level].Score -= score;
}

class VisitRecordTest : public ::testing::Test {
 protected:
  void Load(const std::string& name) {
    ASSERT_TRUE(LoadVisitRecord(rig.console, files, name, visit).Ok());
  }
  void Save() { ASSERT_TRUE(SaveVisitRecord(files, visit).Ok()); }
  std::vector<std::string> OnFile() const { return Describe(ReadRecordFile(files.RecordPath())); }

  testing::ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
  testing::DoorRig rig;
  VisitRecord visit;
};

// Ann's old season: 2 wins at Novice with a best of 60, experience 50.
PlayerRecord OldAnn() {
  PlayerRecord ann = LevelPlayer("Ann", 4, 3, 2, 90, 60);
  ann.Experience = 50;
  return ann;
}

TEST_F(VisitRecordTest, WithNothingChangedMeanwhileTheFileGetsExactlyTheVisitsRecord) {
  WriteRecordFile(files.RecordPath(), {Player("Bob", 7), OldAnn()});
  Load("Ann");
  Win(visit, 4, 40);
  Lose(visit, 1, 12);
  Win(visit, 4, 75);
  const PlayerRecord shown = visit.current;
  Save();
  EXPECT_EQ(Describe(visit.current), Describe(shown));
  EXPECT_EQ(OnFile(), Describe(std::vector<PlayerRecord>{Player("Bob", 7), shown}));
}

struct SysopChange {
  const char* name;
  std::vector<PlayerRecord> file_meanwhile;  // what the sysop left between load and save
  std::vector<PlayerRecord> after_save;
  std::size_t ann_at;  // where Ann stands after the save
};

// Ann wins 30 at Novice (below her old best of 60) and loses one at Insane.
PlayerRecord AnnWith(PlayerRecord base) {
  base.Experience = static_cast<std::uint16_t>(base.Experience + 3);
  LevelStats& novice = base.Stats[4];
  novice.Games = static_cast<std::uint16_t>(novice.Games + 1);
  novice.Wins += 1;
  novice.Score += 30;
  if (novice.HighScore < 30) novice.HighScore = 30;
  base.Stats[1].Games = static_cast<std::uint16_t>(base.Stats[1].Games + 1);
  base.Stats[1].Score -= 9;
  return base;
}

PlayerRecord Imported() {
  PlayerRecord ann = LevelPlayer("Ann", 2, 10, 4, 400, 200);
  ann.Experience = 5;
  return ann;
}

const SysopChange kChanges[] = {
    {"a new season: the visit's game is the season's first, its score the best",
     {Player("Bob"), Player("Ann")},
     {Player("Bob"), AnnWith(Player("Ann"))},
     1},
    {"an import that set the record",
     {Imported(), Player("Bob")},
     {AnnWith(Imported()), Player("Bob")},
     0},
    {"the record moved up by a deletion before it", {OldAnn()}, {AnnWith(OldAnn())}, 0},
    {"the record deleted: back with the visit's gains alone",
     {Player("Bob")},
     {Player("Bob"), AnnWith(Player("Ann"))},
     1},
};

TEST_F(VisitRecordTest, TheSysopsChangeStaysAndTheVisitsGainsAreAddedToIt) {
  for (const SysopChange& change : kChanges) {
    SCOPED_TRACE(change.name);
    WriteRecordFile(files.RecordPath(), {Player("Bob"), OldAnn()});
    visit = VisitRecord{};
    Load("Ann");
    WriteRecordFile(files.RecordPath(), change.file_meanwhile);
    Win(visit, 4, 30);
    Lose(visit, 1, 9);
    Save();
    EXPECT_EQ(OnFile(), Describe(change.after_save));
    // The visit shows from now on what the file holds.
    EXPECT_EQ(Describe(visit.current), Describe(change.after_save.at(change.ann_at)))
        << "the record the visit shows";
  }
}

TEST_F(VisitRecordTest, EverySaveAddsOnlyWhatWasGainedSinceTheLastOne) {
  WriteRecordFile(files.RecordPath(), {OldAnn()});
  Load("Ann");
  Win(visit, 4, 70);
  Save();  // the rankings
  // The sysop starts a new season between the two saves.
  WriteRecordFile(files.RecordPath(), {Player("Ann")});
  Win(visit, 4, 20);
  Save();  // the rankings again
  Save();  // leaving, nothing gained since
  PlayerRecord expected = LevelPlayer("Ann", 4, 1, 1, 20, 20);
  expected.Experience = 2;
  EXPECT_EQ(OnFile(), Describe(std::vector<PlayerRecord>{expected}));
}

TEST_F(VisitRecordTest, TwoVisitsOfOneNameEachAddTheirGames) {
  WriteRecordFile(files.RecordPath(), {OldAnn()});
  VisitRecord other;
  Load("Ann");
  ASSERT_TRUE(LoadVisitRecord(rig.console, files, "Ann", other).Ok());
  Win(visit, 4, 40);
  Lose(other, 4, 5);
  Save();
  ASSERT_TRUE(SaveVisitRecord(files, other).Ok());
  PlayerRecord expected = OldAnn();
  expected.Experience = 54;
  expected.Stats[4] = LevelStats{5, 3, 125, 60};
  EXPECT_EQ(OnFile(), Describe(std::vector<PlayerRecord>{expected}));
}

TEST_F(VisitRecordTest, ANameChangedInTheSlotIsSavedUnderAndShown) {
  WriteRecordFile(files.RecordPath(), {OldAnn()});
  PresenceSlot slot;
  ASSERT_TRUE(slot.Take(files, Presence{3, 100, 0, "Ann"}));
  visit.presence = &slot;
  Load("Ann");
  // The tool's rename: the record and the slot, both under the nodes' lock.
  PlayerRecord renamed = OldAnn();
  renamed.UserName = "Annie";
  WriteRecordFile(files.RecordPath(), {renamed});
  ASSERT_EQ(RenameInDoor(files, "Ann", "Annie"), 1);
  Win(visit, 4, 30);
  Lose(visit, 1, 9);
  Save();
  PlayerRecord expected = AnnWith(OldAnn());
  expected.UserName = "Annie";
  EXPECT_EQ(OnFile(), Describe(std::vector<PlayerRecord>{expected}));
  EXPECT_EQ(visit.current.UserName, "Annie");
}

}  // namespace
}  // namespace kerblo
