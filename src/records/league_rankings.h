// The league's players in the orders of the board's own rankings, as the
// league rankings view and the league bulletins show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/league_standings.h"
#include "records/rankings.h"

namespace kerblo {

// The rankings' name column holds this many characters (and a space after).
inline constexpr std::size_t kRankNameWidth = 19;

// A player's league name fitted to the name column. A name that fits is shown
// whole; a longer one keeps its "@<tag>" and loses the end of the name before
// it, so that two boards' players of one name always show apart. A name that
// already carries its own '@' is cut at the column's end, as the board's
// rankings cut every name.
std::string LeagueRankName(const LeaguePlayer& player);

// Every player of the standings under key, best first by RanksAhead; players
// equal under key keep the order of the file.
std::vector<const LeaguePlayer*> LeagueOrder(const LeagueStandings& standings, RankKey key);

// The table the rows are drawn from: the best fifteen of the standings under
// key, each named by LeagueRankName, and the count of players (at most 65,535).
Rankings LeagueRankings(const LeagueStandings& standings, RankKey key);
AllRankings AllLeagueRankings(const LeagueStandings& standings);

// The player of board tag with name, or null when the standings do not hold them.
const LeaguePlayer* FindLeaguePlayer(const LeagueStandings& standings, std::string_view tag,
                                     std::string_view name);

// The player's place under key: 1 and the number of players strictly ahead of
// them, so that players equal under key share a place.
std::size_t LeaguePlace(const LeagueStandings& standings, const LeaguePlayer& player, RankKey key);

// The time as the league's screens and bulletins show it: "2027-01-03 19:41 UTC".
std::string LeagueTimeText(std::int64_t seconds);

}  // namespace kerblo
