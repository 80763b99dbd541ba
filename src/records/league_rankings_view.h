// The league's rankings in the door: found only when the game directory holds a
// league configuration and standings that both read, and drawn as the board's
// own rankings are, with each player's board tag and the caller's place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "records/league_standings.h"
#include "records/player_record.h"
#include "records/rankings.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// The league's settings file in the game directory.
inline constexpr std::string_view kLeagueConfigName = "kerblo-league.conf";
// Standings this old or older (by the system's clock) are said to be.
inline constexpr std::int64_t kStaleStandingsSeconds = std::int64_t{3} * 86400;

// Where the league's files lie; the start-up names them once.
struct LeagueFiles {
  std::string config_path;
  std::string standings_path;
};
// The league's files of the game directory (empty: the current one).
LeagueFiles LeagueFilesIn(const std::string& game_directory);

// What the rankings view needs of the league.
struct LeagueView {
  std::string Tag;  // this board's tag: the caller is (Tag, the caller's name)
  LeagueStandings Standings;
};

// This board's tag from the text of kerblo-league.conf ("key = value" lines,
// blank lines and lines starting with '#' aside); nullopt when a line is not a
// setting or the tag is missing or not 1 to 8 letters and digits.
std::optional<std::string> LeagueTagOfConfig(std::string_view text);

// Both files read and parsed; nullopt when either is missing, is not a regular
// file, cannot be read, is larger than a league's file can be, or does not parse.
std::optional<LeagueView> LoadLeagueView(const LeagueFiles& files, ShareState& share);

// The league's list under key, from the title bar to the closing rule: the best
// ten, the caller's place among all and their row, and when the standings were
// made (and, when now is kStaleStandingsSeconds or more after, how old they are).
// now: the system's clock, seconds since the epoch, UTC.
void ShowLeagueRankings(DoorConsole& console, const LeagueView& league,
                        const PlayerRecord& current_player, RankKey key, std::int64_t now);

}  // namespace kerblo
