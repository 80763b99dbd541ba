// The built kerblo-sysop on a small player file: every command's lines, exit
// code and what it leaves on disk, and that a refused or failed command leaves
// the file byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "records/player_record.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "sharedfile/shared_file.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/sysop_run.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

// Five players, two of whom never played; "Zoë" is stored in code page 437.
std::vector<PlayerRecord> Fixture() {
  // The numbers after the name are level, games, wins, score and best score. Level 1 is insane and
  // level 4 novice, so Ada has 3 insane games, 2 won, score 300, best 180.
  PlayerRecord ada = LevelPlayer("Ada Lovelace", 1, 3, 2, 300, 180);
  ada.Experience = 120;
  PlayerRecord cy = LevelPlayer("Cy Young", 4, 4, 1, -20, 40);
  cy.Experience = 15;
  // Byte 0x89 is ë in code page 437. The tests pass and expect the name in UTF-8, so this record
  // exercises the conversion both ways.
  PlayerRecord zoe = LevelPlayer("Zo\x89", 2, 1, 1, 55, 55);
  zoe.Experience = 55;
  // The order is relied on throughout: messages count records from 1, and tests pick players by
  // index, so Cy is index 2 but record 3. Moving or adding a player changes the expected offsets,
  // counts and listings below.
  return {ada, Player("Bob Unplayed"), cy, Player("Dee Lurker"), zoe};
}

// Gives each test its own directory holding a freshly written player file, with that file's bytes
// kept for comparison. Tests run the built program there and then judge its output, its exit code
// and the directory it leaves.
class ProgramSysop : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteRecordFile(Data(), Fixture());
    // Read back from disk, so later comparisons cover the stored bytes and not just the decoded
    // fields.
    before_ = ReadBytes(Data());
  }
  std::string Data() const { return dir_.File("KERBLO.DAT"); }
  // The input text is handed to the tool for commands that read from "-", such as import.
  SysopRun Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunSysopTool(dir_.Path(), args, input);
  }
  // Players are compared as descriptions, so a failed comparison prints readable text. It reads
  // the file afresh on each call and therefore shows what the last command left.
  std::vector<std::string> Stored() const { return Describe(ReadRecordFile(Data())); }
  // The directory holds only the player file, as it was.
  ::testing::AssertionResult Unchanged() const {
    if (ReadBytes(Data()) != before_) return ::testing::AssertionFailure() << "KERBLO.DAT changed";
    // A leftover temporary file or an unexpected backup fails here even when the player file is
    // intact. For the same reason this check cannot be used once a test has put anything else in
    // the directory.
    if (ListDir(dir_.Path().string()) != std::vector<std::string>{"KERBLO.DAT"}) {
      return ::testing::AssertionFailure() << "other files appeared";
    }
    return ::testing::AssertionSuccess();
  }
  // The one backup copy in the directory, named by date and time.
  std::string OnlyBackup() const {
    // Stays empty when no backup is found, so callers must check for that before using the name.
    // With two backups the test is marked failed but carries on with the later one in the listing.
    std::string found;
    for (const std::string& name : ListDir(dir_.Path().string())) {
      // The optional number before .bak allows for a second copy made within the same second.
      // Other names in the directory are passed over.
      if (!std::regex_match(name, std::regex(R"(KERBLO\.DAT\.\d{8}-\d{6}(-\d+)?\.bak)"))) continue;
      EXPECT_TRUE(found.empty()) << "two backups: " << found << " " << name;
      found = name;
    }
    return found;
  }

  ScratchDir dir_;
  // The bytes a refused command must leave in place. A test that changes the file on purpose has
  // to read this again before it calls Unchanged.
  std::string before_;
};

TEST_F(ProgramSysop, ListsEveryPlayerBestFirstInEachFormat) {
  const SysopRun text = Run({"list"});
  ASSERT_EQ(text.exit_code, 0) << text;
  EXPECT_EQ(text.err, "");
  std::vector<std::string> lines;
  // Cuts the output at each newline. Text after the last newline is not collected, so a final line
  // that lacks its newline makes the count below fall short.
  for (std::size_t at = 0, end; (end = text.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.out.substr(at, end - at));
  // One line above the header, the header at index 1, and five players. That is why the loop below
  // looks at index i + 2.
  ASSERT_EQ(lines.size(), 7u) << text.out;
  EXPECT_TRUE(lines[1].starts_with("Name  ")) << lines[1];
  // Experience first; the two without any keep their file order. Names in UTF-8.
  const std::vector<std::string> order = {"Ada Lovelace", "Zoë", "Cy Young", "Bob Unplayed",
                                          "Dee Lurker"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The space after the name makes sure the whole name was matched and not just the start of a
    // longer one.
    EXPECT_TRUE(lines[i + 2].starts_with(order[i] + " ")) << lines[i + 2];
  }
  // Runs of blanks are squeezed to one, so the column widths are free to change. After the title
  // come four numbers for insane and then twelve zeros for the three levels Ada never played.
  EXPECT_EQ(std::regex_replace(lines[2], std::regex(" +"), " "),
            "Ada Lovelace 120 Advanced Kerbloist 3 2 300 180 0 0 0 0 0 0 0 0 0 0 0 0");

  // Sorting by level 4 puts Cy first although his score is -20, so a plain descending sort by
  // score would not pass. The other four have no novice games and keep their file order: Zoë stays
  // last despite her 55 experience.
  const SysopRun csv = Run({"list", "--sort", "4", "--format", "csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv;
  EXPECT_EQ(csv.out,
            "name,experience,title,insane_games,insane_wins,insane_score,insane_best,"
            "championship_games,championship_wins,championship_score,championship_best,"
            "intermediate_games,intermediate_wins,intermediate_score,intermediate_best,"
            "novice_games,novice_wins,novice_score,novice_best\r\n"
            "\"Cy Young\",15,\"Kerblo Novice\",0,0,0,0,0,0,0,0,0,0,0,0,4,1,-20,40\r\n"
            "\"Ada Lovelace\",120,\"Advanced Kerbloist\",3,2,300,180,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
            "\"Bob Unplayed\",0,\"Burnt Garlic Chicken (Below Novice)\",0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,0,0\r\n"
            "\"Dee Lurker\",0,\"Burnt Garlic Chicken (Below Novice)\",0,0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,0\r\n"
            "\"Zoë\",55,\"Kerblo Player II\",0,0,0,0,1,1,55,55,0,0,0,0,0,0,0,0\r\n");

  // The same two options in their joined form with an equals sign, which must work like the
  // separate form. Only Zoë has championship results, so sorting by level 2 brings her to the
  // front.
  const SysopRun json = Run({"list", "--sort=2", "--format=json"});
  ASSERT_EQ(json.exit_code, 0) << json;
  EXPECT_TRUE(
      json.out.starts_with("[\n  {\n    \"name\": \"Zoë\",\n    \"experience\": 55,\n"
                           "    \"title\": \"Kerblo Player II\",\n"))
      << json.out;
  EXPECT_TRUE(Unchanged());
}

TEST_F(ProgramSysop, ShowsOnePlayerWithTheRecordsPlace) {
  // Record 3 starts after two whole records of 81 bytes, hence offset 162.
  const SysopRun shown = Run({"show", "Cy Young"});
  ASSERT_EQ(shown.exit_code, 0) << shown;
  EXPECT_EQ(shown.out,
            "Cy Young\n"
            "  record 3 of 5, offset 162\n"
            "  experience 15, Kerblo Novice\n"
            "                Games    Wins     Score   Best\n"
            "  Insane            0       0         0      0\n"
            "  Championship      0       0         0      0\n"
            "  Intermediate      0       0         0      0\n"
            "  Novice            4       1       -20     40\n");
  // The argument arrives as UTF-8 while the file holds the single byte 0x89 for ë, so the lookup
  // succeeds only if the two are brought to one encoding.
  EXPECT_EQ(Run({"show", "Zoë"}).exit_code, 0);
  // Names match exactly, as the door matches them.
  const SysopRun missing = Run({"show", "cy young"});
  EXPECT_EQ(missing.exit_code, 1) << missing;
  EXPECT_EQ(missing.err, "kerblo-sysop: no player \"cy young\" on file\n");
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(Unchanged());
}

TEST_F(ProgramSysop, RenameChangesOnlyTheName) {
  const SysopRun renamed = Run({"rename", "Cy Young", "Cyrus Young"});
  ASSERT_EQ(renamed.exit_code, 0) << renamed;
  EXPECT_EQ(renamed.out, "Renamed \"Cy Young\" to \"Cyrus Young\" (record 3).\n");
  std::vector<PlayerRecord> expected = Fixture();
  // Index 2 is record 3. Comparing the whole list also shows that the record kept its place and
  // its results, and that no other player was touched.
  expected[2].UserName = "Cyrus Young";
  EXPECT_EQ(Stored(), Describe(expected));
}

TEST_F(ProgramSysop, RefusedRenamesChangeNothing) {
  // Each case pairs a full command line with a piece of the message it must produce. They cover a
  // name in use, one character too many, an empty name, an unknown player, and the euro sign,
  // which code page 437 lacks.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"rename", "Cy Young", "Ada Lovelace"}, "\"Ada Lovelace\" is on file already"},
      {{"rename", "Cy Young", std::string(31, 'x')}, "is not 1 to 30 characters"},
      {{"rename", "Cy Young", ""}, "is not 1 to 30 characters"},
      {{"rename", "Nobody", "Somebody"}, "no player \"Nobody\" on file"},
      {{"rename", "Cy Young", "Cy \xe2\x82\xac Young"}, "characters a player file cannot"},
  };
  for (const auto& c : cases) {
    const SysopRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, 1) << run;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run;
    // Checked inside the loop, so a change is reported with the new name that caused it, and the
    // next case is known to start from the original file.
    EXPECT_TRUE(Unchanged()) << c.args[2];
  }
  // A name of exactly 30 characters is a name a caller can have.
  EXPECT_EQ(Run({"rename", "Cy Young", std::string(30, 'x')}).exit_code, 0);
}

TEST_F(ProgramSysop, DeleteMovesLaterRecordsUpAndNeedsEveryName) {
  // Two of the four names exist, yet neither may be deleted: one unknown name stops the whole
  // command. The message lists the unknown names together, in the order given.
  const SysopRun refused = Run({"delete", "Ada Lovelace", "Nobody", "Dee Lurker", "Nemo"});
  EXPECT_EQ(refused.exit_code, 1) << refused;
  EXPECT_EQ(refused.err, "kerblo-sysop: no player \"Nobody\", \"Nemo\" on file; nothing changed\n");
  EXPECT_TRUE(Unchanged());

  // Ada is given twice and after Dee, who stands later in the file. The report follows file order
  // and names Ada once, and the numbers are those the records had before the deletion.
  const SysopRun deleted = Run({"delete", "Dee Lurker", "Ada Lovelace", "Ada Lovelace"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted;
  EXPECT_EQ(deleted.out,
            "Deleted \"Ada Lovelace\" (record 1).\n"
            "Deleted \"Dee Lurker\" (record 4).\n"
            "KERBLO.DAT now holds 3 players.\n");
  const std::vector<PlayerRecord> all = Fixture();
  EXPECT_EQ(Stored(), Describe(std::vector{all[1], all[2], all[4]}));
  // The length is checked too, since the file must shrink to 3 x 81 = 243 bytes with no old
  // records left behind the new end.
  EXPECT_EQ(ReadBytes(Data()).size(), 3 * kRecordSize);
}

TEST_F(ProgramSysop, PurgeRemovesThePlayersWhoNeverPlayed) {
  // Without its option the command is a usage error, code 2, and removes nobody.
  EXPECT_EQ(Run({"purge"}).exit_code, 2);
  EXPECT_TRUE(Unchanged());
  const SysopRun purged = Run({"purge", "--unplayed"});
  ASSERT_EQ(purged.exit_code, 0) << purged;
  EXPECT_EQ(purged.out,
            "Removed 2 players who never played a game.\nKERBLO.DAT now holds 3 players.\n");
  // Bob and Dee, at indexes 1 and 3, have no games. The other three must keep their order.
  const std::vector<PlayerRecord> all = Fixture();
  EXPECT_EQ(Stored(), Describe(std::vector{all[0], all[2], all[4]}));
}

TEST_F(ProgramSysop, ResetKeepsACopyThenZeroesEveryResult) {
  const SysopRun reset = Run({"reset"});
  ASSERT_EQ(reset.exit_code, 0) << reset;
  // The name contains the time of the run, so it has to be looked up on disk before the expected
  // message can be put together.
  const std::string backup = OnlyBackup();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(reset.out, "Copied KERBLO.DAT to " + backup +
                           ".\nSet the experience and results of 5 players to zero.\n");
  EXPECT_EQ(ReadBytes(dir_.File(backup)), before_);
  std::vector<PlayerRecord> zeroed;
  // A player built from the name alone has no experience and no results, which is what a reset
  // should leave. Names and order stay as they were.
  for (const PlayerRecord& p : Fixture()) zeroed.push_back(Player(p.UserName));
  EXPECT_EQ(Stored(), Describe(zeroed));
}

TEST_F(ProgramSysop, ResetAllKeepsACopyThenRemovesEveryPlayer) {
  const SysopRun reset = Run({"reset", "--all"});
  ASSERT_EQ(reset.exit_code, 0) << reset;
  const std::string backup = OnlyBackup();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(reset.out, "Copied KERBLO.DAT to " + backup + ".\nRemoved all 5 players.\n");
  EXPECT_EQ(ReadBytes(dir_.File(backup)), before_);
  EXPECT_EQ(ReadBytes(Data()), "");
  // A second one in the same second keeps the first copy and makes another.
  ASSERT_EQ(Run({"reset", "--all"}).exit_code, 0);
  int copies = 0;
  for (const std::string& name : ListDir(dir_.Path().string())) copies += name.ends_with(".bak");
  EXPECT_EQ(copies, 2);
  // The second copy is of an empty file, so had it overwritten the first, these bytes would be
  // gone.
  EXPECT_EQ(ReadBytes(dir_.File(backup)), before_);
}

TEST_F(ProgramSysop, CheckNamesEveryProblemAndRepairMendsIt) {
  EXPECT_EQ(Run({"check"}).out, "KERBLO.DAT: 5 records, no problems.\n");
  // Ada stored twice more, a name of length 45, and half a record at the end.
  std::vector<PlayerRecord> records = Fixture();
  // These two repeats differ from record 1 in their results, so they count as separate results to
  // be added and not as copies.
  PlayerRecord ada_again = LevelPlayer("Ada Lovelace", 1, 2, 1, 100, 200);
  ada_again.Experience = 30;
  // Stats is indexed by level, so this is an intermediate result, a level at which record 1 has
  // nothing.
  ada_again.Stats[3] = LevelStats{1, 0, -5, 0};
  records.push_back(ada_again);
  // 65535 is the largest number of games a record can hold, so adding it to Ada's other games must
  // stop there and not wrap round to a small number.
  records.push_back(LevelPlayer("Ada Lovelace", 1, 65535, 0, -7, 0));
  std::string bytes = EncodeAll(records);
  // A record begins with the length of its name. This is byte 243, the start of record 4, and 45
  // is beyond the limit of 30.
  bytes[3 * kRecordSize] = 45;  // Dee Lurker's length byte
  // Seven whole records take 567 bytes, so these 40 bytes form an incomplete eighth at offset 567.
  bytes += std::string(40, 'z');
  WriteBytes(Data(), bytes);

  const SysopRun checked = Run({"check"});
  // Code 3 means that problems were found, which is distinct from a failed command (1) and a usage
  // error (2).
  EXPECT_EQ(checked.exit_code, 3) << checked;
  EXPECT_EQ(checked.out,
            "record 4 (offset 243): name length 45, not 1 to 30\n"
            "record 6 (offset 405): \"Ada Lovelace\" again, first in record 1\n"
            "record 7 (offset 486): \"Ada Lovelace\" again, first in record 1\n"
            "record 8 (offset 567): cut short, 40 of 81 bytes\n"
            "KERBLO.DAT: 4 problems in 7 records.\n");
  // A plain check only reports. The damaged bytes must all still be there for the repair that
  // follows.
  EXPECT_EQ(ReadBytes(Data()), bytes);

  const SysopRun repaired = Run({"check", "--repair"});
  EXPECT_EQ(repaired.exit_code, 3) << repaired;  // the length is left for the sysop
  EXPECT_EQ(repaired.out,
            "record 4 (offset 243): name length 45, not 1 to 30\n"
            "record 6 (offset 405): \"Ada Lovelace\" again, first in record 1\n"
            "record 7 (offset 486): \"Ada Lovelace\" again, first in record 1\n"
            "record 8 (offset 567): cut short, 40 of 81 bytes\n"
            "Repair: merged record 6 (offset 405) into record 1, \"Ada Lovelace\".\n"
            "Repair: merged record 7 (offset 486) into record 1, \"Ada Lovelace\".\n"
            "Repair: cut the 40 bytes of the record cut short at offset 567.\n"
            "Left as it is: record 4 (offset 243): name length 45, not 1 to 30.\n"
            "KERBLO.DAT now holds 5 players.\n");
  const std::string after = ReadBytes(Data());
  // Seven whole records less the two merged ones leaves five. The record with the bad length is
  // kept and counted among them.
  ASSERT_EQ(after.size(), 5 * kRecordSize);
  // Results added (Games held at its largest), the larger best score kept.
  PlayerRecord merged = LevelPlayer("Ada Lovelace", 1, 65535, 3, 393, 200);
  // Experience is added as well: 120 + 30 + 0 = 150.
  merged.Experience = 150;
  merged.Stats[3] = LevelStats{1, 0, -5, 0};
  EXPECT_EQ(Describe(ReadRecordFile(Data())[0]), Describe(merged));
  // Every other record is byte for byte as it was.
  EXPECT_EQ(after.substr(kRecordSize), bytes.substr(kRecordSize, 4 * kRecordSize));
}

TEST_F(ProgramSysop, RepairCountsACopyOnceAndMergesOnlyRecordsThatDiffer) {
  // Ada stored again byte for byte twice, Cy once; Ada once more with other results.
  const std::vector<PlayerRecord> board = Fixture();
  PlayerRecord ada_other = LevelPlayer("Ada Lovelace", 1, 1, 1, 50, 190);
  ada_other.Experience = 5;
  std::vector<PlayerRecord> records = board;
  // These become records 6 to 9. The last is a copy of record 1 as stored and comes after the
  // record to be merged, so it has to be judged against the stored record 1: compared with the
  // merged result it would look different and be added.
  records.insert(records.end(), {board[0], board[2], ada_other, board[0]});
  WriteRecordFile(Data(), records);

  const SysopRun checked = Run({"check"});
  EXPECT_EQ(checked.exit_code, 3) << checked;
  EXPECT_EQ(checked.out,
            "record 6 (offset 405): \"Ada Lovelace\" again, a copy of record 1\n"
            "record 7 (offset 486): \"Cy Young\" again, a copy of record 3\n"
            "record 8 (offset 567): \"Ada Lovelace\" again, first in record 1\n"
            "record 9 (offset 648): \"Ada Lovelace\" again, a copy of record 1\n"
            "KERBLO.DAT: 4 problems in 9 records.\n");

  const SysopRun repaired = Run({"check", "--repair"});
  // Nothing is left unmended this time, so the code is 0 and not the 3 of a repair that has to
  // leave something.
  EXPECT_EQ(repaired.exit_code, 0) << repaired;
  // The problem lines come first in the output, so only the repair part is looked for.
  EXPECT_NE(repaired.out.find(
                "Repair: removed record 6 (offset 405), a copy of record 1, \"Ada Lovelace\".\n"
                "Repair: removed record 7 (offset 486), a copy of record 3, \"Cy Young\".\n"
                "Repair: merged record 8 (offset 567) into record 1, \"Ada Lovelace\".\n"
                "Repair: removed record 9 (offset 648), a copy of record 1, \"Ada Lovelace\".\n"
                "KERBLO.DAT now holds 5 players.\n"),
            std::string::npos)
      << repaired;
  // Ada's results once, with the other record's added; Cy's as they were.
  std::vector<PlayerRecord> expected = board;
  expected[0].Experience = 125;
  // Games 3 + 1, wins 2 + 1, score 300 + 50, best the larger of 180 and 190. Had the two copies
  // been added as well, Ada would have 10 games.
  expected[0].Stats[1] = LevelStats{4, 3, 350, 190};
  EXPECT_EQ(Stored(), Describe(expected));
  EXPECT_EQ(Run({"check"}).out, "KERBLO.DAT: 5 records, no problems.\n");
}

TEST_F(ProgramSysop, CommandsThatOnlyReadWorkOnAFileTheSysopCannotWrite) {
  // Run as a user who may only read the file and the directory (root may write
  // anything, so the tool runs as nobody when the test is root).
  ASSERT_EQ(chmod(Data().c_str(), 0444), 0);
  // Another user must be able to enter the directory and read it, but not write in it.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  const std::string tool = dir_.File("kerblo-sysop");
  // The program is copied to a place the less privileged user can reach. The directory now holds a
  // second file, so this test compares the player file's bytes itself and does not call Unchanged.
  std::filesystem::copy_file(SYSOP_PROGRAM, tool);
  const auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {tool};
    if (geteuid() == 0) {
      // Root is not held back by permission bits, so user, group and extra groups are all dropped
      // before the tool starts. Otherwise the refusals below would not happen.
      argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tool};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return RunInDirectory(dir_.Path(), argv);
  };
  const SysopRun listed = run({"list", "--format", "csv"});
  EXPECT_EQ(listed.exit_code, 0) << listed;
  EXPECT_NE(listed.out.find("\"Ada Lovelace\",120,"), std::string::npos) << listed;
  const SysopRun shown = run({"show", "Cy Young"});
  EXPECT_EQ(shown.exit_code, 0) << shown;
  EXPECT_TRUE(shown.out.starts_with("Cy Young\n")) << shown;
  const SysopRun checked = run({"check"});
  EXPECT_EQ(checked.exit_code, 0) << checked;
  EXPECT_EQ(checked.out, "KERBLO.DAT: 5 records, no problems.\n");
  const SysopRun exported = run({"export"});
  EXPECT_EQ(exported.exit_code, 0) << exported;
  // The fixture's own Run uses the test's user, so both users must get the same export.
  EXPECT_EQ(exported.out, Run({"export"}).out);
  // A change is refused, truthfully.
  const SysopRun deleted = run({"delete", "Cy Young"});
  EXPECT_EQ(deleted.exit_code, 1) << deleted;
  EXPECT_EQ(deleted.err, "kerblo-sysop: cannot open KERBLO.DAT: permission denied\n");
  EXPECT_EQ(ReadBytes(Data()), before_);
  // A file that may be written in a directory that may not: the new file
  // cannot be made beside it.
  ASSERT_EQ(chmod(Data().c_str(), 0666), 0);
  // Making a new file needs write permission on the directory, whatever the old file's own mode
  // allows.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0555), 0);
  const SysopRun renamed = run({"rename", "Cy Young", "Cy Old"});
  // Put back straight after the run and before the results are checked, so that a failed check
  // cannot leave behind a directory whose files cannot be removed.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  EXPECT_EQ(renamed.exit_code, 1) << renamed;
  EXPECT_EQ(renamed.err,
            "kerblo-sysop: cannot create a new file beside KERBLO.DAT: permission denied; nothing "
            "changed\n");
  EXPECT_EQ(ReadBytes(Data()), before_);
  // And the shared lock of the readers keeps a node's save waiting, as the
  // writers' lock does.
  ShareState share;
  SelectShareMode(ShareRead, share);
  const DosHandle reader = DosOpen(Data(), share.OpenMode, share);
  ASSERT_NE(reader, kNoHandle);
  // A shared lock on the range that writers lock exclusively: readers can hold it together, but a
  // writer has to wait.
  ASSERT_TRUE(DosTryReadLock(reader, kRecordWritersLock.offset, kRecordWritersLock.length, share));
  SelectShareMode(ShareWrite, share);
  const DosHandle writer = DosOpen(Data(), share.OpenMode, share);
  ASSERT_NE(writer, kNoHandle);
  // Both handles belong to this one process, so the refusal expected here depends on locks that
  // are held per open handle and not per process.
  EXPECT_FALSE(DosTryLock(writer, kRecordWritersLock.offset, kRecordWritersLock.length, share));
  int ignored = 0;
  DosClose(writer, ignored);
  DosClose(reader, ignored);
}

TEST_F(ProgramSysop, ASymbolicLinkIsFollowedAndKeptAndADanglingOneRefused) {
  // The file behind a link is replaced; the link stays a link.
  ASSERT_EQ(std::rename(Data().c_str(), dir_.File("players.dat").c_str()), 0);
  std::filesystem::create_symlink("players.dat", Data());
  const SysopRun deleted = Run({"delete", "Dee Lurker"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted;
  EXPECT_TRUE(std::filesystem::is_symlink(Data()));
  std::vector<PlayerRecord> expected = Fixture();
  expected.erase(expected.begin() + 3);
  // Reading goes through the link, so this sees the file behind it, now without record 4.
  EXPECT_EQ(Stored(), Describe(expected));

  // A link to nothing: import does not create the file it names.
  std::filesystem::remove(dir_.File("players.dat"));
  const SysopRun imported = Run({"import", "-"}, R"([{"name": "A"}])");
  EXPECT_EQ(imported.exit_code, 1) << imported;
  EXPECT_EQ(imported.err,
            "kerblo-sysop: KERBLO.DAT is a symbolic link that leads to no file; nothing changed\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("players.dat")));
  // Only the link itself remains, so neither its target nor a temporary file was created.
  EXPECT_EQ(ListDir(dir_.Path().string()), std::vector<std::string>{"KERBLO.DAT"});
}

TEST_F(ProgramSysop, AReplacedFileKeepsItsPermissions) {
  // chmod is not subject to the umask, so the file starts with exactly these bits. A rename puts a
  // new file in place of the old one, and the new one must be given the same mode or other members
  // of the group could lose access.
  ASSERT_EQ(chmod(Data().c_str(), 0660), 0);
  ASSERT_EQ(Run({"rename", "Cy Young", "Cy Old"}).exit_code, 0);
  struct stat info {};
  ASSERT_EQ(stat(Data().c_str(), &info), 0);
  // The mask drops the file type and leaves the permission and special bits.
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

TEST_F(ProgramSysop, BulletinsAreWrittenFromThePlayerFile) {
  const SysopRun written = Run({"bulletins"});
  ASSERT_EQ(written.exit_code, 0) << written;
  EXPECT_EQ(written.out, "Wrote KERBLO.ANS and KERBLO.BBS.\n");
  EXPECT_TRUE(BulletinsList(dir_, Fixture()));
}

TEST_F(ProgramSysop, ExportAndImportMoveThePlayersWhole) {
  const SysopRun exported = Run({"export", "players.json"});
  ASSERT_EQ(exported.exit_code, 0) << exported;
  EXPECT_EQ(exported.out, "Exported 5 players to players.json.\n");
  const std::string json = ReadBytes(dir_.File("players.json"));
  // With no file name the export goes to standard output, and it must be the same text as the
  // exported file.
  EXPECT_EQ(Run({"export"}).out, json);

  // Into an empty board: the same bytes.
  ScratchDir other;
  // The JSON file is named through the first directory, as the tool runs in the second one. That
  // directory has no player file yet, so the import has to create it.
  const SysopRun imported = RunSysopTool(other.Path(), {"import", dir_.File("players.json")});
  ASSERT_EQ(imported.exit_code, 0) << imported;
  EXPECT_EQ(imported.out,
            "Imported 5 players in place of those on file.\nKERBLO.DAT now holds 5 players.\n");
  // Equal bytes prove the round trip loses nothing, including Zoë's name on its way to UTF-8 and
  // back.
  EXPECT_EQ(ReadBytes(other.File("KERBLO.DAT")), before_);

  // Replacing: the file's players go, a copy is kept.
  const std::string two =
      R"([{"name": "Cy Young", "experience": 999}, {"name": "New Face", "title": "x",)"
      R"( "novice": {"games": 2, "wins": 1, "score": 30, "best": 30}}])";
  const SysopRun replaced = Run({"import", "-"}, two);
  ASSERT_EQ(replaced.exit_code, 0) << replaced;
  // The earlier import made its changes in the other directory, so this is the first backup here.
  const std::string backup = OnlyBackup();
  EXPECT_EQ(ReadBytes(dir_.File(backup)), before_);
  PlayerRecord cy = Player("Cy Young", 999);
  PlayerRecord new_face = LevelPlayer("New Face", 4, 2, 1, 30, 30);
  EXPECT_EQ(Stored(), Describe(std::vector{cy, new_face}));

  // Merging: those on file replaced in place, the others added at the end.
  WriteRecordFile(Data(), Fixture());
  const SysopRun merged = Run({"import", "--merge", "-"}, two);
  ASSERT_EQ(merged.exit_code, 0) << merged;
  EXPECT_NE(merged.out.find("Imported 2 players: 1 added, 1 replaced.\n"), std::string::npos)
      << merged;
  std::vector<PlayerRecord> expected = Fixture();
  // Merging an import replaces the whole record: Cy's four novice games are gone, not added to.
  // This differs from check --repair, which adds results together.
  expected[2] = cy;
  expected.push_back(new_face);
  EXPECT_EQ(Stored(), Describe(expected));
}

TEST_F(ProgramSysop, ABadImportOrExportChangesNothing) {
  // Each case is one faulty JSON text and a piece of its message. Players are counted from 1 and
  // the level is named where the fault is inside one. The value 65536 is the first above the
  // limit, and 4 wins in 3 games breaks the rule that wins cannot exceed games.
  const struct {
    std::string json;
    std::string line;
  } cases[] = {
      {"[{\"name\": \"A\"", "not valid JSON"},
      {"{\"name\": \"A\"}", "not a JSON array"},
      {"[{\"experience\": 1}]", "player 1: no \"name\""},
      {"[{\"name\": \"" + std::string(31, 'n') + "\"}]", "not 1 to 30 characters"},
      {"[{\"name\": \"A\"}, {\"name\": \"A\"}]", "player 2: \"A\" is given twice"},
      {"[{\"name\": \"A\", \"experience\": 65536}]", "\"experience\" is 65536, not 0 to 65535"},
      {"[{\"name\": \"A\", \"insane\": {\"best\": 1.5}}]", "\"best\" is not a whole number"},
      {"[{\"name\": \"A\", \"novice\": {\"game\": 1}}]", "player 1 novice: unknown key \"game\""},
      // A key given twice would otherwise be read as its last value.
      {"[{\"name\": \"A\"}, {\"name\": \"B\", \"name\": \"C\"}]",
       "player 2: the key \"name\" is given twice"},
      {"[{\"name\": \"A\", \"experience\": 1, \"experience\": 2}]",
       "player 1: the key \"experience\" is given twice"},
      {"[{\"name\": \"A\", \"novice\": {\"games\": 3, \"wins\": 1, \"games\": 9}}]",
       "player 1 novice: the key \"games\" is given twice"},
      {"[{\"name\": \"A\", \"insane\": {\"games\": 3, \"wins\": 4}}]",
       "player 1 insane: \"A\" has 4 wins in 3 games"},
      {"[{\"name\": \"A\"}, {\"name\": \"Bo\", \"novice\": {\"wins\": 1}}]",
       "player 2 novice: \"Bo\" has 1 wins in 0 games"},
      {"[{\"name\": \"   \"}]", "player 1: the name \"   \" is blank"},
      {"[{\"name\": \"\"}]", "player 1: the name \"\" is not 1 to 30 characters"},
  };
  for (const auto& c : cases) {
    const SysopRun run = Run({"import", "-"}, c.json);
    EXPECT_EQ(run.exit_code, 1) << run;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run;
    EXPECT_NE(run.err.find("nothing changed"), std::string::npos) << run;
    EXPECT_TRUE(Unchanged()) << c.json;
  }
  EXPECT_EQ(Run({"import", "missing.json"}).exit_code, 1);
  EXPECT_TRUE(Unchanged());
  // Nor does an export over the player file itself.
  const SysopRun over = Run({"export", "./KERBLO.DAT"});
  EXPECT_EQ(over.exit_code, 1) << over;
  EXPECT_EQ(over.err, "kerblo-sysop: ./KERBLO.DAT is the player file itself; nothing written\n");
  EXPECT_TRUE(Unchanged());
}

TEST_F(ProgramSysop, UsageErrorsEndWithCodeTwo) {
  // The first element spells out its type so that the type of the whole list can be deduced; the
  // plain braces after it cannot supply one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"frobnicate"},
                                               {"list", "--sort", "5"},
                                               {"list", "--format", "xml"},
                                               {"show"},
                                               {"rename", "Cy Young"},
                                               {"delete"},
                                               {"reset", "--everything"},
                                               {"check", "--fix"},
                                               {"import"},
                                               {"--dir"}}) {
    const SysopRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "" : args[0]) << "\n" << run;
    EXPECT_NE(run.err, "");
  }
  EXPECT_TRUE(Unchanged());
  const SysopRun help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: kerblo-sysop ")) << help.out;
}

TEST_F(ProgramSysop, WorksOnTheDirectoryDirNames) {
  ScratchDir elsewhere;
  // The working directory has no player file, so the command can succeed only by using the
  // directory it is given.
  const SysopRun shown =
      RunSysopTool(elsewhere.Path(), {"--dir", dir_.Path().string(), "show", "Ada Lovelace"});
  EXPECT_EQ(shown.exit_code, 0) << shown;
  EXPECT_TRUE(shown.out.starts_with("Ada Lovelace\n")) << shown;
}

TEST_F(ProgramSysop, AMissingOrSpecialPlayerFileIsAClearFailure) {
  ScratchDir dir;  // not the fixture's: no file in it
  const SysopRun missing = RunSysopTool(dir.Path(), {"list"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "kerblo-sysop: no KERBLO.DAT here: is this the door's directory?\n");
  // A directory under the player file's name exists but cannot be read or replaced as a file.
  std::filesystem::create_directory(dir.File("KERBLO.DAT"));
  for (const auto& args : {std::vector<std::string>{"list"},
                           {"reset", "--all"},
                           {"import", "-"},
                           {"check", "--repair"}}) {
    // The input is a valid empty array, so the import is refused because of the player file and
    // not because of its JSON.
    const SysopRun run = RunSysopTool(dir.Path(), args, "[]");
    EXPECT_EQ(run.exit_code, 1) << run;
    EXPECT_EQ(run.err, "kerblo-sysop: KERBLO.DAT is not a regular file\n") << run;
  }
  // The reset and the repair must notice the problem before they write a copy or a new file.
  EXPECT_EQ(ListDir(dir.Path().string()), std::vector<std::string>{"KERBLO.DAT"});
}

// A node that holds the writers' lock, as a door does while it saves.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    SelectShareMode(ShareWrite, share_);
    handle_ = DosOpen(path, share_.OpenMode, share_);
    SelectShareMode(ShareNormal, share_);
    EXPECT_TRUE(LockRecordRange(handle_, 0, kRecordWritersLock, share_));
  }
  // Closing the handle releases the lock, so the lock lasts exactly as long as the object.
  ~HeldLock() {
    int ignored = 0;
    DosClose(handle_, ignored);
  }

 private:
  ShareState share_;
  DosHandle handle_ = kNoHandle;
};

TEST_F(ProgramSysop, WaitsForANodesSaveButNoLongerThanTenSeconds) {
  // Let go after half a second: the command waits for it and is carried out.
  std::optional<HeldLock> lock(std::in_place, Data());
  std::optional<SysopRun> run;
  // Run returns only when the tool has ended, so it needs its own thread while this one holds the
  // lock. The result is read only after the join.
  std::thread sysop([&] { run = Run({"delete", "Dee Lurker"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  lock.reset();
  sysop.join();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 0) << *run;
  const std::vector<PlayerRecord> all = Fixture();
  EXPECT_EQ(Stored(), Describe(std::vector{all[0], all[1], all[2], all[4]}));

  // Held throughout: the command gives up after ten seconds.
  before_ = ReadBytes(Data());
  lock.emplace(Data());
  const auto start = std::chrono::steady_clock::now();
  const SysopRun refused = Run({"rename", "Ada Lovelace", "Ada King"});
  // A steady clock is not affected by changes to the system time. Only the lower limit is tested,
  // as starting the tool adds some time of its own.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(refused.exit_code, 1) << refused;
  EXPECT_EQ(refused.err,
            "kerblo-sysop: KERBLO.DAT stayed locked by a node for 10 s; nothing changed, try "
            "again\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(Unchanged());
}

// True once a process other than this one has the file at path open.
bool OpenElsewhere(const std::string& path) {
  // The links under /proc name the resolved path, so the wanted path is resolved as well. This
  // throws if there is no such file.
  const std::filesystem::path wanted = std::filesystem::canonical(path);
  const std::string self = std::to_string(getpid());
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    // Processes only ("self" is this one again), and not this one.
    const std::string name = process.path().filename().string();
    // This process must be left out: it has the file open itself for HeldLock, and the answer
    // would otherwise be yes from the start.
    if (name == self || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_error;
    // With an error code, a process that has ended or may not be inspected gives an empty loop and
    // no exception.
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_error)) {
      std::error_code link_error;
      if (std::filesystem::read_symlink(fd.path(), link_error) == wanted) return true;
    }
  }
  return false;
}

TEST_F(ProgramSysop, AFileReplacedWhileTheToolWaitsIsTheOneItChanges) {
  // Another run of the tool puts a file without Ada in place while this one
  // waits for the lock of the old file: this one then changes the new file.
  std::optional<HeldLock> lock(std::in_place, Data());
  std::optional<SysopRun> run;
  std::thread sysop([&] { run = Run({"delete", "Dee Lurker"}); });
  // Shorter than the ten seconds the tool waits for a lock, so the file can be swapped before the
  // tool gives up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (!OpenElsewhere(Data()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asked again because the loop also ends at the deadline, and this tells the two apart.
  EXPECT_TRUE(OpenElsewhere(Data())) << "the tool never opened the file";
  const std::vector<PlayerRecord> all = Fixture();
  WriteRecordFile(dir_.File("replacement"), {all[1], all[2], all[3], all[4]});
  // Renaming swaps the whole file at once. The old file lives on without a name while it is open,
  // still locked, and the tool is waiting on it.
  ASSERT_EQ(std::rename(dir_.File("replacement").c_str(), Data().c_str()), 0);
  // Released only after the swap, so the lock the tool then gets is that of a file no longer at
  // the path, and it has to notice this and start on the new one.
  lock.reset();
  sysop.join();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 0) << *run;
  // Neither Ada nor Dee may be here. Had the tool worked from the old file, Ada would be back and
  // the other run's change lost.
  EXPECT_EQ(Stored(), Describe(std::vector{all[1], all[2], all[4]}));
}

}  // namespace
}  // namespace kerblo::testing
