// LoadPlayer and SavePlayer on real files: finding, creating, overwriting in
// place, appending, and the lines the caller sees.
#include "records/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "support/door_rig.h"
#include "support/hostile_files.h"
#include "support/record_fixture.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::LevelPlayer;
using testing::Player;
using testing::ReadBytes;
using testing::ReadRecordFile;
using testing::ScratchDir;
using testing::WithoutSequences;
using testing::WriteRecordFile;

// Runs LoadPlayer and SavePlayer against real files in a scratch directory and compares the bytes
// left behind. LoadPlayer finds a name or adds a record for it, creating the file if needed, and
// reports to the caller; SavePlayer overwrites the first record of that name or appends one. The
// fixture's Load wraps the first of these, leaving the result in outcome and the record in current
// for a later save. Since files is built from dir and share, those two must be declared before it.
// Offsets in the tests are multiples of the 81-byte record.
class RecordFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return files.RecordPath(); }

  // Loads name and returns what the caller saw, escape sequences taken out.
  std::string Load(const std::string& name) {
    // Drops output left from earlier calls, so the text returned belongs to this load alone.
    rig.TakeSent();
    outcome = LoadPlayer(rig.console, files, name, current);
    return WithoutSequences(rig.TakeSent());
  }

  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
  DoorRig rig;
  PlayerRecord current;
  Outcome outcome;
};

TEST_F(RecordFileTest, FirstVisitCreatesTheFileAndTheSecondFindsTheRecord) {
  EXPECT_EQ(Load("Alice"),
            "Loading information for Alice...\n\rCreating information for first time player!\n\r");
  ASSERT_TRUE(outcome.Ok());
  EXPECT_EQ(share.OpenMode, 2);
  EXPECT_EQ(current.UserName, "Alice");
  EXPECT_EQ(current.Experience, 0);
  // The record is already in the file after loading, before SavePlayer has been called.
  ASSERT_EQ(ReadRecordFile(Path()).size(), 1u);

  current.Experience = 17;
  current.Stats[4] = LevelStats{2, 1, 35, 50};
  ASSERT_TRUE(SavePlayer(files, current).Ok());

  // A fresh record is loaded, so the values checked below can only have come from the file.
  PlayerRecord second;
  rig.TakeSent();
  ASSERT_TRUE(LoadPlayer(rig.console, files, "Alice", second).Ok());
  EXPECT_EQ(WithoutSequences(rig.TakeSent()), "Loading information for Alice...Done!\n\r");
  EXPECT_EQ(second.Experience, 17);
  EXPECT_EQ(second.Stats[4].HighScore, 50);
  EXPECT_EQ(ReadRecordFile(Path()).size(), 1u);
}

TEST_F(RecordFileTest, ProgressLineColours) {
  // The first load creates the record, so the second one takes the path that ends in Done!. Its
  // raw bytes are compared, with the name in colour 9 between two parts in colour 11.
  Load("Alice");
  rig.TakeSent();
  ASSERT_TRUE(LoadPlayer(rig.console, files, "Alice", current).Ok());
  EXPECT_EQ(rig.TakeSent(), ansi::Color(11) + "Loading information for " + ansi::Color(9) +
                                "Alice" + ansi::Color(11) + "...Done!\n\r");
}

TEST_F(RecordFileTest, NamesDifferingInCaseAreTwoPlayers) {
  // Names match byte for byte, so ALICE does not find alice and is appended as a second record.
  WriteRecordFile(Path(), {Player("alice", 5)});
  EXPECT_NE(Load("ALICE").find("Creating information"), std::string::npos);
  const auto stored = ReadRecordFile(Path());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].UserName, "alice");
  EXPECT_EQ(stored[1].UserName, "ALICE");
}

TEST_F(RecordFileTest, LongNameIsStoredAsItsFirstThirtyAndFoundAgain) {
  const std::string name = "Bartholomew Quincy Featherston";  // 30
  const std::string longer = name + "e";                      // 31
  // The caller sees the full 31 characters, while the record keeps 30.
  EXPECT_NE(Load(longer).find("Loading information for " + longer + "..."), std::string::npos);
  EXPECT_EQ(current.UserName, name);
  EXPECT_EQ(ReadRecordFile(Path())[0].UserName, name);
  // The name must be cut to 30 before the search as well. Otherwise the long form would not match
  // its own stored record and each visit would add another.
  EXPECT_EQ(Load(longer), "Loading information for " + longer + "...Done!\n\r");
  EXPECT_EQ(ReadRecordFile(Path()).size(), 1u);
}

TEST_F(RecordFileTest, TheFirstOfTwoEqualNamesIsLoadedAndSaved) {
  WriteRecordFile(Path(), {Player("Bob", 1), Player("Carl", 2), Player("Bob", 3)});
  const std::string before = ReadBytes(Path());
  Load("Bob");
  EXPECT_EQ(current.Experience, 1);
  current.Experience = 99;
  ASSERT_TRUE(SavePlayer(files, current).Ok());
  const auto stored = ReadRecordFile(Path());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].Experience, 99);
  // Byte 81 starts the second record, so this covers Carl as well as the later Bob.
  EXPECT_EQ(ReadBytes(Path()).substr(81), before.substr(81));  // the second Bob untouched
}

TEST_F(RecordFileTest, SaveLeavesEveryOtherByteAsItWas) {
  // Stored records whose bytes after the name hold leftovers of older names.
  std::string bytes =
      testing::EncodeAll({Player("Ann", 4), Player("Ben", 5), Player("Cat", 6), Player("Dan", 7)});
  // Byte 10 lies in the name field but past a three-letter name, so it does not affect the decoded
  // name. A save that rewrote the neighbours from decoded records could lose it.
  for (std::size_t record = 0; record < 4; ++record) bytes[record * 81 + 10] = 'Z';
  testing::WriteBytes(Path(), bytes);

  PlayerRecord cat = LevelPlayer("Cat", 2, 3, 2, 75, 40);
  cat.Experience = 6;
  ASSERT_TRUE(SavePlayer(files, cat).Ok());
  const std::string after = ReadBytes(Path());
  ASSERT_EQ(after.size(), bytes.size());
  // Cat is the third record and takes bytes 162 to 242. What lies before 162 and from 243 on must
  // be unchanged.
  EXPECT_EQ(after.substr(0, 162), bytes.substr(0, 162));
  EXPECT_EQ(after.substr(243), bytes.substr(243));
  EXPECT_EQ(ReadRecordFile(Path())[2].Stats[2].Score, 75);
}

TEST_F(RecordFileTest, SaveOfANameNoLongerStoredAppendsIt) {
  WriteRecordFile(Path(), {Player("Ann", 4)});
  ASSERT_TRUE(SavePlayer(files, Player("Zoe", 8)).Ok());
  const auto stored = ReadRecordFile(Path());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].UserName, "Zoe");
  EXPECT_EQ(stored[1].Experience, 8);
}

TEST_F(RecordFileTest, SaveToAnEmptyFileAppends) {
  // The file exists but holds no record, which SavePlayer accepts, unlike a missing file.
  testing::WriteBytes(Path(), "");
  ASSERT_TRUE(SavePlayer(files, Player("Zoe", 8)).Ok());
  ASSERT_EQ(ReadRecordFile(Path()).size(), 1u);
  EXPECT_EQ(ReadBytes(Path()).size(), 81u);
}

TEST_F(RecordFileTest, ASingleMatchingRecordIsRewrittenAtZero) {
  WriteRecordFile(Path(), {Player("Ann", 4)});
  // The match is at offset 0, the lowest one possible, and must count as found; otherwise a second
  // Ann would be appended.
  ASSERT_TRUE(SavePlayer(files, Player("Ann", 40)).Ok());
  EXPECT_EQ(ReadBytes(Path()), testing::EncodeAll({Player("Ann", 40)}));
}

TEST_F(RecordFileTest, APartRecordAtTheEndIsOverwrittenByTheNextAppend) {
  std::string bytes = testing::EncodeAll({Player("Ann", 4), Player("Ben", 5)});
  // The file is 162 + 40 bytes long. The new record goes to 162, after the last whole record, and
  // not to the end of the file, which would put it and later records off the 81-byte grid.
  testing::WriteBytes(Path(), bytes + std::string(40, 'X'));
  Load("Cat");
  ASSERT_TRUE(outcome.Ok());
  EXPECT_EQ(ReadBytes(Path()), bytes + testing::EncodeAll({Player("Cat")}));

  // A tail of 80 bytes is the longest there can be, and a new record of 81 still covers it, so
  // none of the X bytes remain.
  testing::WriteBytes(Path(), bytes + std::string(80, 'X'));
  ASSERT_TRUE(SavePlayer(files, Player("Dan", 9)).Ok());
  EXPECT_EQ(ReadBytes(Path()), bytes + testing::EncodeAll({Player("Dan", 9)}));
}

TEST_F(RecordFileTest, AFileOfOnlyAPartRecordTakesTheNewPlayerAtZero) {
  // 40 bytes make no whole record, so the new player goes to offset 0. The second load must then
  // find it there and add nothing.
  testing::WriteBytes(Path(), std::string(40, 'X'));
  Load("Cat");
  ASSERT_TRUE(outcome.Ok());
  EXPECT_EQ(ReadBytes(Path()), testing::EncodeAll({Player("Cat")}));
  Load("Cat");
  EXPECT_EQ(ReadRecordFile(Path()).size(), 1u);
}

TEST_F(RecordFileTest, AFileThatCannotBeCreatedEndsTheVisitWith100) {
  // The directory does not exist, so the record file is not found and creating it fails too. The
  // message therefore speaks of creating, not loading.
  RecordFiles nowhere{dir.File("no-such-directory"), share};
  rig.TakeSent();
  outcome = LoadPlayer(rig.console, nowhere, "Alice", current);
  EXPECT_EQ(outcome.ExitCode, 100);
  EXPECT_EQ(WithoutSequences(rig.TakeSent()),
            "Loading information for Alice...Unexpected error 2 while creating KERBLO.DAT!\n\r");
}

TEST_F(RecordFileTest, AFileThatCannotBeOpenedEndsTheVisitWith100) {
  // This failure is not that of a missing file, so LoadPlayer must not go on to create one. The
  // error number is left open, and only the text around it is checked.
  ASSERT_EQ(symlink("KERBLO.DAT", Path().c_str()), 0);  // a link to itself never opens
  const std::string text = Load("Alice");
  EXPECT_EQ(outcome.ExitCode, 100);
  EXPECT_TRUE(text.starts_with("Loading information for Alice...Unexpected error ")) << text;
  EXPECT_TRUE(text.ends_with(" while loading KERBLO.DAT!\n\r")) << text;
}

TEST_F(RecordFileTest, SaveWithoutAFileIsAnUnexpectedError) {
  // SavePlayer does not create the file; that happens only in LoadPlayer. The check below makes
  // sure that the failed save left none behind.
  EXPECT_EQ(SavePlayer(files, Player("Ann")).ExitCode, kDosFileNotFound);
  EXPECT_FALSE(testing::FileExists(Path()));
}

// A file of n records of no name, made at once (sparse), with name in the
// record at index named_at when that lies inside it.
void PutRecords(const std::string& path, std::uint64_t n, const std::string& name,
                std::uint64_t named_at) {
  testing::WriteBytes(path, "");
  // Growing the file fills it with zero bytes, and a record of zeros has a name length of 0. No
  // space needs to be written for them, so even very large files are quick to make.
  std::filesystem::resize_file(path, n * kRecordSize);
  // An index at or past the end leaves the records without a name, which the test of a full file
  // uses.
  if (named_at >= n) return;
  std::array<std::uint8_t, kRecordSize> bytes{};
  EncodePlayerRecord(Player(name), bytes);
  // Opening for both reading and writing keeps the contents. With out alone the file would be cut
  // to nothing and lose the size just set.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(named_at * kRecordSize));
  file.write(reinterpret_cast<const char*>(bytes.data()), kRecordSize);
}

TEST_F(RecordFileTest, AFullFileTellsTheNewCallerInLightRedAndKeepsNothing) {
  // Each record number is taken and none belongs to Alice, so there is neither a match nor room to
  // append.
  PutRecords(Path(), kMaxRecords, "", kMaxRecords);
  rig.TakeSent();
  outcome = LoadPlayer(rig.console, files, "Alice", current);
  ASSERT_TRUE(outcome.Ok());
  const std::string sent = rig.TakeSent();
  const std::string told = ansi::Color(12) + std::string(kRecordFileFullLine) + "\n\r";
  EXPECT_TRUE(sent.ends_with("Creating information for first time player!\n\r" + told)) << sent;
  EXPECT_EQ(current.UserName, "Alice");
  // The visit's games are played all the same; saving them changes nothing.
  current.Stats[4] = LevelStats{1, 1, 20, 20};
  // Alice is still not in the file and there is still no room. The save reports success all the
  // same, so that a full file does not end the visit with an error.
  EXPECT_TRUE(SavePlayer(files, current).Ok());
  EXPECT_EQ(std::filesystem::file_size(Path()), kMaxRecords * kRecordSize);
}

TEST_F(RecordFileTest, RecordsPastTheLastRecordNumberAreNeverRead) {
  // The first two cases lie on either side of the limit: index kMaxRecords - 1 is found,
  // kMaxRecords is not. The third file is just under 1 GiB, with the name far below its end but
  // still past the limit.
  const struct {
    std::uint64_t records, named_at;
    bool found;
  } cases[] = {
      {kMaxRecords, kMaxRecords - 1, true},                    // the last record a number reaches
      {kMaxRecords + 1, kMaxRecords, false},                   // one past it
      {(std::uint64_t{1} << 30) / kRecordSize, 70000, false},  // a huge file
  };
  for (const auto& c : cases) {
    PutRecords(Path(), c.records, "Alice", c.named_at);
    const std::string text = Load("Alice");
    EXPECT_TRUE(outcome.Ok()) << c.named_at;
    EXPECT_EQ(text.ends_with("Done!\n\r"), c.found) << c.named_at << ": " << text;
    // A name past the limit counts as absent, so the caller is told that the file is full. The
    // size check then shows that no second Alice was appended.
    EXPECT_EQ(text.find(kRecordFileFullLine) != std::string::npos, !c.found) << c.named_at;
    EXPECT_EQ(std::filesystem::file_size(Path()), c.records * kRecordSize) << c.named_at;
  }
}

TEST_F(RecordFileTest, ANameThatIsNoFileCannotBeLoaded) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    // Kinds that are not special are skipped, as the result expected below holds for the special
    // ones.
    if (!testing::IsSpecial(file.kind)) continue;
    // Each kind gets its own directory, so the object made for one does not stand in the way of
    // the next under the same name.
    ScratchDir other;
    RecordFiles there{other.Path().string(), share};
    ASSERT_TRUE(testing::MakeHostileFile(other, "KERBLO.DAT", file.kind)) << file.what;
    rig.TakeSent();
    outcome = LoadPlayer(rig.console, there, "Alice", current);
    EXPECT_EQ(outcome.ExitCode, 100) << file.what;
    EXPECT_EQ(WithoutSequences(rig.TakeSent()),
              "Loading information for Alice...Unexpected error 5 while loading KERBLO.DAT!\n\r")
        << file.what;
  }
}

}  // namespace
}  // namespace kerblo
