// The league bulletins' heading, and their writing through the board's bulletins'.
#include "records/league_bulletins.h"

#include <string>

#include "platform/file_replace.h"
#include "records/league_rankings.h"
#include "records/rank_columns.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kBulletinWidth = 79;
constexpr std::string_view kHeadingStart = "KERBLO LEAGUE TOP ";
constexpr std::string_view kHeadingEnd = " STATISTICS";
constexpr std::string_view kMadeText = " - standings of ";

// Counts visible columns and rounds an odd remainder down: the heading's 31 characters give (79 -
// 31) / 2 = 24 spaces. A width of 79 or more gives none, which also keeps the unsigned subtraction
// from wrapping.
std::string Centring(std::size_t width) {
  return std::string(width < kBulletinWidth ? (kBulletinWidth - width) / 2 : 0, ' ');
}

}  // namespace

// Appends to both texts without clearing them, so the caller passes empty ones. Each line is added
// twice, with colour sequences to ans and as bare text to bbs, and the visible text must stay the
// same in both.
void BuildLeagueBulletins(const LeagueStandings& standings, BulletinTexts& texts) {
  const std::string cyan = ansi::Sgr({36});
  const std::string yellow = ansi::Sgr({33});

  texts.ans.append(ansi::ClearScreen() + ansi::Sgr({1, 36}) + DoubleRule(79)).append(kLineEnd);
  texts.bbs.append(DoubleRule(79)).append(kLineEnd);

  // The lead is measured without the colour sequences, which take no columns on the screen.
  const std::string heading_lead =
      Centring(kHeadingStart.size() + 2 + kHeadingEnd.size()) + std::string(kHeadingStart);
  texts.ans.append(heading_lead + yellow + "10" + cyan + std::string(kHeadingEnd)).append(kLineEnd);
  texts.bbs.append(heading_lead + "10" + std::string(kHeadingEnd)).append(kLineEnd);

  // The league's name, cut where the whole line would pass the bulletin's width.
  const std::string made = std::string(kMadeText) + LeagueTimeText(standings.Made);
  // With a made text of 16 + 20 = 36 characters, 43 remain for the league's name.
  const std::string league = standings.League.substr(0, kBulletinWidth - made.size());
  const std::string lead = Centring(league.size() + made.size());
  texts.ans.append(lead + yellow + league + cyan + made).append(kLineEnd);
  texts.bbs.append(lead + league + made).append(kLineEnd);

  AppendBulletinTables(AllLeagueRankings(standings), texts);
}

Outcome WriteLeagueBulletins(const LeagueStandings& standings, const RecordFiles& files) {
  const std::string ans_path = files.PathOf(kLeagueAnsiBulletinName);
  const std::string bbs_path = files.PathOf(kLeaguePlainBulletinName);
  // Stale leftovers go first; ReplaceBulletins then makes temporaries of its own.
  RemoveStaleTemporaries(ans_path, kStaleBulletinSeconds);
  RemoveStaleTemporaries(bbs_path, kStaleBulletinSeconds);
  BulletinTexts texts;
  BuildLeagueBulletins(standings, texts);
  return ReplaceBulletins(files, ans_path, bbs_path, texts);
}

}  // namespace kerblo
