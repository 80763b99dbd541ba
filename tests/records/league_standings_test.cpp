// The standings file: a hand-written file read field by field, the files the
// reader refuses, and the writer's text read back.
#include "records/league_standings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerblo {
namespace {

// Pins the standings text format from both sides, reading and writing, around one hand-written
// fixture. A body is joined to a signature line, parsed and compared field by field; small edits
// of the same text must then be refused, and the writer must give the text back byte for byte. The
// name and time helpers are checked apart from the fixture. The constants are shared and never
// changed, so a test that needs a damaged file works on its own copy. The signature here is only
// 64 lower-case hex digits for the reader to carry.
const std::string kSig = "3f5c0a1b2c3d4e5f60718293a4b5c6d7e8f90123456789abcdef0123456789ab";

// Two boards, two players named Ann (one per board), a name with spaces, a
// negative score and values at the edges of their fields.
const std::string kBody =
    "KERBLO-STANDINGS 1\n"
    "league: Kerblo League\n"
    "season: 3\n"
    "hubseq: 17\n"
    "to: 1:1/101\n"
    "made: 2027-01-03T19:41:03Z\n"
    "board: 1:1/101 KB1 2027-01-03T19:40:00Z 1 Kerblo Board One\n"
    "board: 1:1/102 KB2 2026-12-20T08:00:00Z 0 Second Board\n"
    "player: KB1 1234 5 2 340 120 0 0 0 0 3 1 100 80 10 7 900 150 Ann\n"
    "player: KB2 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1 60 60 Ann\n"
    "player: KB2 65535 65535 2147483647 -2147483648 -32768 0 0 0 0 0 0 0 0 2 0 -15 32767 "
    "Mary Ann Smith\n";
// Joined by hand instead of with LeagueSignatureLine, so that the writer is later compared with
// text it did not make. It must stay below kBody and kSig: within one source file these strings
// are built from top to bottom.
const std::string kFile = kBody + "sig: " + kSig + "\n";

// The numbers differ between neighbouring fields where they can, so two fields read in the wrong
// order show up.
TEST(LeagueStandings, ReadsEveryFieldOfAHandWrittenFile) {
  const std::optional<ParsedStandings> parsed = ParseLeagueStandings(kFile);
  ASSERT_TRUE(parsed.has_value());
  // The body runs up to the sig line and keeps the line end of its last player line; the signature
  // comes back without its "sig: " label.
  EXPECT_EQ(parsed->Body, kBody);
  EXPECT_EQ(parsed->Signature, kSig);
  const LeagueStandings& s = parsed->Standings;
  EXPECT_EQ(s.League, "Kerblo League");
  EXPECT_EQ(s.Season, 3u);
  EXPECT_EQ(s.HubSeq, 17u);
  EXPECT_EQ(s.To, "1:1/101");
  EXPECT_EQ(s.Made, 1799005263);  // 2027-01-03 19:41:03 UTC

  ASSERT_EQ(s.Boards.size(), 2u);
  EXPECT_EQ(s.Boards[0].Address, "1:1/101");
  EXPECT_EQ(s.Boards[0].Tag, "KB1");
  EXPECT_EQ(s.Boards[0].Name, "Kerblo Board One");
  // 19:40:00 is 63 seconds before the made time: 1799005263 - 63 = 1799005200.
  EXPECT_EQ(s.Boards[0].LastSeen, 1799005200);
  EXPECT_TRUE(s.Boards[0].Active);
  EXPECT_EQ(s.Boards[1].Name, "Second Board");
  EXPECT_EQ(s.Boards[1].LastSeen, 1797753600);  // 2026-12-20 08:00:00 UTC
  EXPECT_FALSE(s.Boards[1].Active);

  ASSERT_EQ(s.Players.size(), 3u);
  const LeaguePlayer& ann1 = s.Players[0];
  EXPECT_EQ(ann1.Tag, "KB1");
  EXPECT_EQ(ann1.Record.UserName, "Ann");
  EXPECT_EQ(ann1.Record.Experience, 1234);
  // Four groups in file order, each games, wins, score, high score. The second is the 0 0 0 0 in
  // Ann's line, a level never played.
  const std::vector<LevelStats> ann1_levels = {
      {5, 2, 340, 120}, {}, {3, 1, 100, 80}, {10, 7, 900, 150}};
  for (int level = 1; level <= 4; ++level) {
    // Stats is indexed by the level itself, 1 to 4, while the expected list starts at 0; hence
    // level - 1 on the next line.
    const LevelStats& got = ann1.Record.Stats[static_cast<std::size_t>(level)];
    const LevelStats& want = ann1_levels[static_cast<std::size_t>(level - 1)];
    EXPECT_EQ(got.Games, want.Games) << level;
    EXPECT_EQ(got.Wins, want.Wins) << level;
    EXPECT_EQ(got.Score, want.Score) << level;
    EXPECT_EQ(got.HighScore, want.HighScore) << level;
  }
  // The same name under another tag is a player of its own, so two Anns in one file are no
  // duplicate.
  EXPECT_EQ(s.Players[1].Tag, "KB2");
  EXPECT_EQ(s.Players[1].Record.UserName, "Ann");
  const LeaguePlayer& mary = s.Players[2];
  // The name comes last on its line because it may hold spaces: what follows the seventeenth
  // number belongs to it.
  EXPECT_EQ(mary.Record.UserName, "Mary Ann Smith");
  EXPECT_EQ(mary.Record.Experience, 65535);
  EXPECT_EQ(mary.Record.Stats[1].Games, 65535);
  EXPECT_EQ(mary.Record.Stats[1].Wins, 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would give a wider type.
  EXPECT_EQ(mary.Record.Stats[1].Score, -2147483647 - 1);
  EXPECT_EQ(mary.Record.Stats[1].HighScore, -32768);
  EXPECT_EQ(mary.Record.Stats[4].Score, -15);
  EXPECT_EQ(mary.Record.Stats[4].HighScore, 32767);
}

// Replaces the first occurrence of from in the fixture.
std::string Changed(const std::string& from, const std::string& to) {
  // A copy, so one case's edit cannot reach the next.
  std::string text = kFile;
  const std::size_t at = text.find(from);
  // A fatal ASSERT needs a function returning void, so a missing text is reported here and the
  // unchanged fixture is returned. The reader accepts that one, so the case fails too and cannot
  // pass by accident.
  EXPECT_NE(at, std::string::npos) << from;
  // Without this test, replace would throw std::out_of_range at npos.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each case breaks one rule and expects no result at all, not a partly filled one. Limits are
// tried one step outside: 65536 games, 2147483648 wins, a name of 31, a tag of 9.
TEST(LeagueStandings, RefusesTheWholeFileForAnyFault) {
  // The whole line of the second Ann. A shorter text such as "Ann" would match the first board's
  // player, since only the first occurrence is replaced.
  const std::string ann = "player: KB2 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1 60 60 Ann\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"experience above 65535", Changed("KB1 1234 ", "KB1 65536 ")},
      {"games above 65535", Changed("KB1 1234 5 ", "KB1 1234 65536 ")},
      {"negative games", Changed("KB1 1234 5 ", "KB1 1234 -5 ")},
      {"wins above 32 bits", Changed("KB1 1234 5 2 ", "KB1 1234 5 2147483648 ")},
      {"high score above 32767", Changed("340 120 ", "340 32768 ")},
      {"a number with a plus", Changed("340 120 ", "+340 120 ")},
      {"a number with letters", Changed("340 120 ", "34O 120 ")},
      {"season negative", Changed("season: 3", "season: -3")},
      {"hubseq empty", Changed("hubseq: 17", "hubseq: ")},
      {"other version", Changed("KERBLO-STANDINGS 1", "KERBLO-STANDINGS 2")},
      {"no first line", Changed("KERBLO-STANDINGS 1\n", "")},
      {"no league line", Changed("league: Kerblo League\n", "")},
      {"no made line", Changed("made: 2027-01-03T19:41:03Z\n", "")},
      {"headers swapped", Changed("season: 3\nhubseq: 17\n", "hubseq: 17\nseason: 3\n")},
      {"header twice", Changed("to: 1:1/101\n", "to: 1:1/101\nto: 1:1/101\n")},
      {"unknown line kind", Changed("board: 1:1/102", "boards: 1:1/102")},
      {"a comment line", Changed("board: 1:1/102", "# note\nboard: 1:1/102")},
      {"an empty line", Changed("board: 1:1/102", "\nboard: 1:1/102")},
      {"player line short", Changed(ann, "player: KB2 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1 60 Ann\n")},
      {"player with no name", Changed(ann, "player: KB2 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1 60 60\n")},
      {"two spaces between numbers",
       Changed(ann, "player: KB2 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1  60 60 Ann\n")},
      {"only headers before the sig",
       "KERBLO-STANDINGS 1\nleague: L\nseason: 1\nsig: " + kSig + "\n"},
      {"board line short", Changed("0 Second Board", "Second")},
      {"board active 2", Changed(" 0 Second Board", " 2 Second Board")},
      {"control byte in a name", Changed("Mary Ann",
                                         "Mary\x01"
                                         "Ann")},
      {"DEL in a board name", Changed("Second Board",
                                      "Second\x7f"
                                      "Board")},
      {"tab in a name", Changed("Mary Ann", "Mary\tAnn")},
      {"CR LF line ends", Changed("season: 3\n", "season: 3\r\n")},
      {"name of 31", Changed("Mary Ann Smith", "Mary Ann Smith Jones Brown Greyy")},
      {"tag of 9", Changed("1:1/102 KB2 ", "1:1/102 KB2345678 ")},
      {"tag with a dash", Changed("1:1/102 KB2 ", "1:1/102 KB-2 ")},
      {"player tag of no board",
       Changed(ann, "player: KB3 16 0 0 0 0 0 0 0 0 0 0 0 0 1 1 60 60 Ann\n")},
      {"board tag twice", Changed("1:1/102 KB2 ", "1:1/102 KB1 ")},
      {"board address twice", Changed("1:1/102 KB2 ", "1:1/101 KB2 ")},
      {"player twice", Changed(ann, ann + ann)},
      {"address without node", Changed("to: 1:1/101", "to: 1:1")},
      {"address out of range", Changed("to: 1:1/101", "to: 1:70000/101")},
      {"time without Z", Changed("19:41:03Z", "19:41:03 ")},
      {"no such day", Changed("made: 2027-01-03", "made: 2027-02-30")},
      {"hour 24", Changed("T19:41:03Z", "T24:41:03Z")},
      {"no sig line", kBody},
      {"sig short", Changed(kSig, kSig.substr(1))},
      {"sig upper case", Changed("3f5c", "3F5C")},
      {"sig not last", kFile + "player: KB1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 Bob\n"},
      {"sig twice", kFile + "sig: " + kSig + "\n"},
      {"no line end after sig", kFile.substr(0, kFile.size() - 1)},
  };
  // The unedited file must pass first; otherwise a reader that refused everything would satisfy
  // the whole table.
  ASSERT_TRUE(ParseLeagueStandings(kFile).has_value());
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseLeagueStandings(c.text).has_value()) << c.what;
  }
}

// Comparing exact text fixes the order, spacing and line ends, which a round trip alone would miss
// if reader and writer shared a mistake.
TEST(LeagueStandings, TheWriterGivesTheHandWrittenTextAndReadsBack) {
  const std::optional<ParsedStandings> parsed = ParseLeagueStandings(kFile);
  ASSERT_TRUE(parsed.has_value());
  const std::string body = FormatLeagueStandingsBody(parsed->Standings);
  EXPECT_EQ(body, kBody);
  // The body and the signature line are made separately, and joined they must give the whole file
  // with nothing between them.
  EXPECT_EQ(body + LeagueSignatureLine(kSig), kFile);

  // A board without players, a league with no players at all, far times.
  LeagueStandings small;
  small.League = "L";
  // The largest 32-bit season and, below, the largest 64-bit hubseq: a narrower or signed type on
  // either path would change them.
  small.Season = 4294967295u;
  small.HubSeq = 18446744073709551615u;
  small.To = "65535:0/65535";
  // The last second whose year still has four digits.
  small.Made = 253402300799;  // 9999-12-31T23:59:59Z
  // Address, tag, name, last seen, active. The written line has another order, with the name at
  // its end, and time 0 must appear as the start of 1970, not as a blank.
  small.Boards.push_back({"2:250/1", "Z9", "Only board", 0, true});
  const std::string text = FormatLeagueStandingsBody(small) + LeagueSignatureLine(kSig);
  EXPECT_NE(text.find("made: 9999-12-31T23:59:59Z\n"), std::string::npos);
  EXPECT_NE(text.find("board: 2:250/1 Z9 1970-01-01T00:00:00Z 1 Only board\n"), std::string::npos);
  const std::optional<ParsedStandings> again = ParseLeagueStandings(text);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Standings.Season, small.Season);
  EXPECT_EQ(again->Standings.HubSeq, small.HubSeq);
  EXPECT_EQ(again->Standings.Made, small.Made);
  EXPECT_EQ(again->Standings.Boards[0].LastSeen, 0);
  EXPECT_TRUE(again->Standings.Players.empty());
  // Comparing the two texts also covers the fields not checked one by one above, such as the
  // league name and the board's address.
  EXPECT_EQ(FormatLeagueStandingsBody(again->Standings), FormatLeagueStandingsBody(small));
}

// The tag is added after an @ unless the name already holds one, wherever it stands: "Ann" with
// KB1 gives "Ann@KB1", while "@" alone stays as it is.
TEST(LeagueStandings, DisplayNameCarriesTheBoardTagOnce) {
  const struct {
    const char* name;
    const char* tag;
    const char* shown;
  } cases[] = {
      {"Ann", "KB1", "Ann@KB1"},
      {"Mary Ann Smith", "KB2", "Mary Ann Smith@KB2"},
      {"Ann@SRV", "KB1", "Ann@SRV"},  // a server's rlogin caller keeps their own tag
      {"@", "KB1", "@"},
  };
  for (const auto& c : cases) {
    LeaguePlayer player;
    player.Tag = c.tag;
    player.Record.UserName = c.name;
    EXPECT_EQ(LeagueDisplayName(player), c.shown) << c.name;
  }
}

TEST(LeagueStandings, TimesAreUtcInOneShape) {
  EXPECT_EQ(ParseLeagueTime("1970-01-01T00:00:00Z"), 0);
  // 2000 is a leap year because it divides by 400, so this day exists; 29 February 2001 is among
  // the refused times below.
  EXPECT_EQ(ParseLeagueTime("2000-02-29T12:00:00Z"), 951825600);
  EXPECT_EQ(FormatLeagueTime(951825600), "2000-02-29T12:00:00Z");
  EXPECT_EQ(FormatLeagueTime(1799005263), "2027-01-03T19:41:03Z");
  // Dates and times out of range, then wrong shapes: a space for the T, a month of one digit, a
  // small z, an offset in place of the Z.
  for (const char* bad : {"2001-02-29T12:00:00Z", "2027-13-01T00:00:00Z", "2027-01-01T00:60:00Z",
                          "2027-01-01 00:00:00Z", "2027-1-01T00:00:00Z", "2027-01-01T00:00:00z",
                          "2027-01-01T00:00:00+00"}) {
    EXPECT_FALSE(ParseLeagueTime(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kerblo
