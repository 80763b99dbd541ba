// The league's files read for the rankings view, and its list drawn.
#include "records/league_rankings_view.h"

#include <array>
#include <cstddef>
#include <string>

#include "records/league_rankings.h"
#include "records/rank_columns.h"
#include "records/rankings_view.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// Far more than a settings file of a few lines needs.
constexpr std::size_t kMostConfigBytes = std::size_t{64} * 1024;
// Standings of a league of a few hundred boards of thousands of players each.
constexpr std::size_t kMostStandingsBytes = std::size_t{64} * 1024 * 1024;

// The whole file, when it is a regular file of at most most bytes that reads.
std::optional<std::string> ReadBounded(const std::string& path, std::size_t most,
                                       ShareState& share) {
  // The read mode is selected for this one open and the normal mode put back at once, before the
  // handle is tested, so a failed open leaves the normal mode selected too.
  SelectShareMode(ShareRead, share);
  const DosHandle handle = DosOpen(path, share.OpenMode, share);
  SelectShareMode(ShareNormal, share);
  if (handle == kNoHandle) return std::nullopt;
  std::string text;
  std::string block(std::size_t{64} * 1024, '\0');
  int error = 0;
  // Runs until the end of the file, an error or the first block that passes the limit, so a huge
  // file costs at most one block more than most. A file of exactly most bytes goes round once
  // more, reads nothing and is accepted.
  while (text.size() <= most) {
    const std::int64_t got = DosRead(handle, block.data(), block.size(), error);
    if (error != 0 || got <= 0) break;
    text.append(block, 0, static_cast<std::size_t>(got));
  }
  int close_error = 0;
  DosClose(handle, close_error);
  // Tested after the close, so that the handle is released on failure as well.
  if (error != 0 || text.size() > most) return std::nullopt;
  return text;
}

}  // namespace

LeagueFiles LeagueFilesIn(const std::string& game_directory) {
  std::string lead = game_directory;
  // An empty directory gets no slash, because "/" alone would turn the current directory into the
  // root.
  if (!lead.empty() && lead.back() != '/') lead += '/';
  return LeagueFiles{lead + std::string(kLeagueConfigName),
                     lead + std::string(kLeagueStandingsPath)};
}

// Settings of other names are passed over, and when "tag" is given twice the later value counts.
// The value is judged only after all lines are read.
std::optional<std::string> LeagueTagOfConfig(std::string_view text) {
  std::optional<std::string> tag;
  const bool whole = ForEachSettingLine(text, [&tag](const SettingLine& setting) {
    if (!setting.has_equals || setting.name.empty()) return false;
    if (setting.name == "tag") tag = std::string(setting.value);
    return true;
  });
  if (!whole || !tag || !IsLeagueTag(*tag)) return std::nullopt;
  return tag;
}

// The small settings file comes first, so a board without a valid tag never has its standings
// read. Each failure gives the same nullopt, and the caller can't tell them apart.
std::optional<LeagueView> LoadLeagueView(const LeagueFiles& files, ShareState& share) {
  const std::optional<std::string> config = ReadBounded(files.config_path, kMostConfigBytes, share);
  if (!config) return std::nullopt;
  std::optional<std::string> tag = LeagueTagOfConfig(*config);
  if (!tag) return std::nullopt;
  const std::optional<std::string> text =
      ReadBounded(files.standings_path, kMostStandingsBytes, share);
  if (!text) return std::nullopt;
  std::optional<ParsedStandings> parsed = ParseLeagueStandings(*text);
  if (!parsed) return std::nullopt;
  return LeagueView{std::move(*tag), std::move(parsed->Standings)};
}

void ShowLeagueRankings(DoorConsole& console, const LeagueView& league,
                        const PlayerRecord& current_player, RankKey key, std::int64_t now) {
  const LeagueStandings& standings = league.Standings;
  WriteRankTitleBar(console, "League Rankings", PcColor::kLightMagenta, key);
  console.DoorNewLine();
  console.DoorWriteLn(key == 0 ? kExperienceHeader : kLevelHeader);
  // The rows come from a ranked copy, while the place below is counted over all the players, so a
  // caller outside the rows shown still gets one.
  const Rankings rankings = LeagueRankings(standings, key);
  for (int slot = 1; slot <= rankings.RowsShown(); ++slot) {
    ShowRankLine(console, rankings.RankTable[slot], key);
  }

  console.DoorNewLine();
  console.DoorColor(PcColor::kCyan);
  // Only the name is taken from current_player; the numbers shown are those in the standings,
  // which can lag behind the board's own record.
  const LeaguePlayer* caller = FindLeaguePlayer(standings, league.Tag, current_player.UserName);
  if (caller == nullptr) {
    console.DoorWriteLn("You are not in the league's standings yet.");
  } else {
    console.DoorWriteLn(
        "Your place: " +
        NumberText(static_cast<std::int32_t>(LeaguePlace(standings, *caller, key))) + " of " +
        NumberText(static_cast<std::int32_t>(standings.Players.size())));
    PlayerRecord row = caller->Record;
    row.UserName = LeagueRankName(*caller);
    ShowRankLine(console, row, key);
  }
  console.DoorColor(PcColor::kCyan);
  // The name is cut at 40 characters, so the line takes at most 40 + 14 + 20 + 1 = 75 columns.
  console.DoorWriteLn(standings.League.substr(0, 40) + " standings of " +
                      LeagueTimeText(standings.Made) + ".");
  if (now - standings.Made >= kStaleStandingsSeconds) {
    console.DoorColor(PcColor::kLightRed);
    console.DoorWriteLn("These standings are " +
                        NumberText(static_cast<std::int32_t>((now - standings.Made) / 86400)) +
                        " days old.");
  }
  console.DoorColor(PcColor::kCyan);
  console.DoorWriteLn(DoubleRule(79));
}

}  // namespace kerblo
