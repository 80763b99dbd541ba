// KERBLOLG.ANS and KERBLOLG.BBS, the league's two bulletins beside the board's
// own: the ten best of the whole league by experience and at each level, in the
// board's bulletins' layout, written when new standings are installed.
#pragma once

#include <string_view>

#include "platform/outcome.h"
#include "records/bulletins.h"
#include "records/league_standings.h"
#include "records/record_file.h"

namespace kerblo {

inline constexpr std::string_view kLeagueAnsiBulletinName = "KERBLOLG.ANS";
inline constexpr std::string_view kLeaguePlainBulletinName = "KERBLOLG.BBS";

// Both league bulletins: the board's heading made the league's, a line naming
// the league and when its standings were made, then the five tables with each
// player under the name LeagueRankName gives.
void BuildLeagueBulletins(const LeagueStandings& standings, BulletinTexts& texts);

// Builds both and puts each in place of the old one in the game directory of
// files in a single step, as the board's bulletins are replaced. When a file
// cannot be written completely the old bulletins stay and the DOS error number
// comes back as the exit code.
Outcome WriteLeagueBulletins(const LeagueStandings& standings, const RecordFiles& files);

}  // namespace kerblo
