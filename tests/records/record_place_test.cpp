// SavePlayer at the place LoadPlayer found: the record is written there while
// it still holds the caller's name, and searched for when the file was
// rearranged since (records moved or removed by the sysop's maintenance).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_file.h"
#include "support/door_rig.h"
#include "support/record_fixture.h"

namespace kerblo {
namespace {

using testing::Player;
using testing::ReadRecordFile;
using testing::WriteRecordFile;

// The helpers read the record file from disk again on each call, so a check sees what was stored
// and not what the test still holds in memory. The members current and place carry the result of
// LoadPlayer over to SavePlayer.
class RecordPlaceTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const PlayerRecord& r : ReadRecordFile(files.RecordPath())) names.push_back(r.UserName);
    return names;
  }
  // at() throws for an index past the last record, so a file that came out too short fails the
  // test instead of reading outside the vector.
  std::uint16_t ExperienceAt(std::size_t index) const {
    return ReadRecordFile(files.RecordPath()).at(index).Experience;
  }

  testing::ScratchDir dir;
  ShareState share;
  // Built from dir and share, which therefore have to be declared above it: members are
  // initialised in the order of their declaration.
  RecordFiles files{dir.Path().string(), share};
  testing::DoorRig rig;
  PlayerRecord current;
  RecordPlace place;
};

TEST_F(RecordPlaceTest, LoadTellsWhereTheRecordWasFoundOrAppended) {
  WriteRecordFile(files.RecordPath(), {Player("Ann"), Player("Bob"), Player("Cat")});
  ASSERT_TRUE(LoadPlayer(rig.console, files, "Bob", current, &place).Ok());
  EXPECT_EQ(place.index, 1u);
  ASSERT_TRUE(LoadPlayer(rig.console, files, "Dan", current, &place).Ok());
  // Dan is not among the three records, so he is appended as the fourth, at index 3 counted from
  // zero.
  EXPECT_EQ(place.index, 3u);
}

TEST_F(RecordPlaceTest, TheRecordAtThePlaceIsWrittenWithoutASearch) {
  // Two records of one name: a search would take the first, the place names the second.
  WriteRecordFile(files.RecordPath(), {Player("Ann", 1), Player("Bob"), Player("Ann", 2)});
  // Set by hand, because loading by name could not lead to the second Ann.
  place.index = 2;
  ASSERT_TRUE(SavePlayer(files, Player("Ann", 40), &place).Ok());
  EXPECT_EQ(ExperienceAt(0), 1);
  EXPECT_EQ(ExperienceAt(2), 40);
  EXPECT_EQ(place.index, 2u);
}

struct Rearranged {
  const char* name;
  std::vector<std::string> before_save;  // the file as the sysop left it
  std::vector<std::string> after_save;
  std::uint32_t saved_at;
};

class RecordPlaceRearranged : public RecordPlaceTest,
                              public ::testing::WithParamInterface<Rearranged> {};

TEST_P(RecordPlaceRearranged, TheRecordIsFoundWhereItIsNowOrAddedOnce) {
  const Rearranged& c = GetParam();
  WriteRecordFile(files.RecordPath(), {Player("Ann"), Player("Bob"), Player("Cat")});
  ASSERT_TRUE(LoadPlayer(rig.console, files, "Cat", current, &place).Ok());
  ASSERT_EQ(place.index, 2u);

  std::vector<PlayerRecord> rearranged;
  // Everyone gets 3, Cat included, so a 99 found later can only come from the save and a 3 shows a
  // record it did not touch.
  for (const std::string& name : c.before_save) rearranged.push_back(Player(name, 3));
  WriteRecordFile(files.RecordPath(), rearranged);
  current.Experience = 99;
  ASSERT_TRUE(SavePlayer(files, current, &place).Ok());

  EXPECT_EQ(Names(), c.after_save);
  EXPECT_EQ(place.index, c.saved_at);
  EXPECT_EQ(ExperienceAt(c.saved_at), 99);
  for (std::size_t i = 0; i < c.after_save.size(); ++i) {
    if (i == c.saved_at) continue;
    EXPECT_EQ(ExperienceAt(i), 3) << "record " << i << " left alone";
  }
}

// Cat was loaded at index 2. In AnotherNameInItsPlace that index holds Eve, so the search goes on
// to 3; in RemovedAndTheFileShorter it lies past the only record, so Cat is appended at 1. The
// last argument makes the name field part of the test's name, which is why it has letters only.
INSTANTIATE_TEST_SUITE_P(
    SysopsMaintenance, RecordPlaceRearranged,
    ::testing::Values(
        Rearranged{"MovedForward", {"Cat", "Bob"}, {"Cat", "Bob"}, 0},
        Rearranged{
            "AnotherNameInItsPlace", {"Bob", "Ann", "Eve", "Cat"}, {"Bob", "Ann", "Eve", "Cat"}, 3},
        Rearranged{"RemovedAndTheFileShorter", {"Ann"}, {"Ann", "Cat"}, 1},
        Rearranged{
            "RemovedAndAnotherInItsPlace", {"Ann", "Bob", "Eve"}, {"Ann", "Bob", "Eve", "Cat"}, 3}),
    [](const ::testing::TestParamInfo<Rearranged>& param) { return param.param.name; });

}  // namespace
}  // namespace kerblo
