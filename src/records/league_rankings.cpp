// The league's orders, its rankings tables and a player's place.
#include "records/league_rankings.h"

#include <algorithm>
#include <limits>

namespace kerblo {

// The suffix is kept whole and the name gives way: tag "ABCD" makes a suffix of 5, so 14
// characters of the name remain. The suffix must not be longer than the column, or the unsigned
// subtraction would wrap.
std::string LeagueRankName(const LeaguePlayer& player) {
  std::string shown = LeagueDisplayName(player);
  if (shown.size() <= kRankNameWidth) return shown;
  const std::string& name = player.Record.UserName;
  if (name.find('@') != std::string::npos) return shown.substr(0, kRankNameWidth);
  const std::string suffix = "@" + player.Tag;
  return name.substr(0, kRankNameWidth - suffix.size()) + suffix;
}

// The pointers lead into standings.Players, so the standings must outlive the result and their
// player list must not change meanwhile.
std::vector<const LeaguePlayer*> LeagueOrder(const LeagueStandings& standings, RankKey key) {
  std::vector<const LeaguePlayer*> order;
  order.reserve(standings.Players.size());
  for (const LeaguePlayer& player : standings.Players) order.push_back(&player);
  std::stable_sort(order.begin(), order.end(), [key](const LeaguePlayer* a, const LeaguePlayer* b) {
    return RanksAhead(a->Record, b->Record, key);
  });
  return order;
}

Rankings LeagueRankings(const LeagueStandings& standings, RankKey key) {
  Rankings rankings;
  const std::vector<const LeaguePlayer*> order = LeagueOrder(standings, key);
  constexpr std::size_t kMostCounted = std::numeric_limits<std::uint16_t>::max();
  // Clamped before the cast, since 65,536 players would otherwise be counted as 0.
  rankings.RankCount = static_cast<std::uint16_t>(std::min(order.size(), kMostCounted));
  const auto held = std::min<std::size_t>(order.size(), kRankSlots);
  for (std::size_t i = 0; i < held; ++i) {
    // Ranks start at 1, so order[0] goes to slot 1. The record is copied before its name is
    // replaced, which leaves the standings as they were.
    PlayerRecord& slot = rankings.RankTable[i + 1];
    slot = order[i]->Record;
    slot.UserName = LeagueRankName(*order[i]);
  }
  return rankings;
}

AllRankings AllLeagueRankings(const LeagueStandings& standings) {
  AllRankings all;
  for (int key = 0; key < kRankKeys; ++key) {
    // The index equals the key; AppendBulletinTables takes its tables by that rule.
    all[static_cast<std::size_t>(key)] = LeagueRankings(standings, static_cast<RankKey>(key));
  }
  return all;
}

const LeaguePlayer* FindLeaguePlayer(const LeagueStandings& standings, std::string_view tag,
                                     std::string_view name) {
  for (const LeaguePlayer& player : standings.Players) {
    if (player.Tag == tag && player.Record.UserName == name) return &player;
  }
  return nullptr;
}

// Counts instead of sorting: with two players tied for the lead, both get place 1 and the next
// gets 3.
std::size_t LeaguePlace(const LeagueStandings& standings, const LeaguePlayer& player, RankKey key) {
  std::size_t ahead = 0;
  for (const LeaguePlayer& other : standings.Players) {
    if (RanksAhead(other.Record, player.Record, key)) ++ahead;
  }
  return ahead + 1;
}

std::string LeagueTimeText(std::int64_t seconds) {
  // "YYYY-MM-DDTHH:MM:SSZ" read as "YYYY-MM-DD HH:MM UTC".
  const std::string file_time = FormatLeagueTime(seconds);
  // Takes the ten characters of the date, skips the 'T' at index 10 and takes the five of HH:MM;
  // these positions hold for years of four digits.
  return file_time.substr(0, 10) + " " + file_time.substr(11, 5) + " UTC";
}

}  // namespace kerblo
