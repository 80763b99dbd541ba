// The rankings view of the main menu: the caller picks an order, sees the ten
// best players of the record file under it, then the caller's own row.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.h"
#include "records/league_rankings_view.h"
#include "records/player_record.h"
#include "records/rankings.h"
#include "records/record_file.h"
#include "records/visit_record.h"

namespace kerblo {

// Writes one rankings row for record under key to the caller.
void ShowRankLine(DoorConsole& console, const PlayerRecord& record, RankKey key);
// A rankings list's title bar: the list's name in name_color and key's label,
// each in brackets on a double rule 80 columns wide.
void WriteRankTitleBar(DoorConsole& console, std::string_view name, PcColor name_color,
                       RankKey key);

// The whole view. Saves current_player first, so that the caller's latest games
// are ranked. Returns when the caller has seen the list or must leave (LeaveNow);
// a failing file operation comes back as the exit code the program must end with.
// place (may be null): where the caller's record stands, for the save.
Outcome ViewRankings(Door& door, const RecordFiles& files, const PlayerRecord& current_player,
                     RecordPlace* place = nullptr);

// The league the view offers beside the board's own rankings, and the time.
struct LeagueOffer {
  const LeagueView* league = nullptr;  // null: no league, the view is the board's alone
  std::int64_t now = 0;                // the system's clock, seconds since the epoch, UTC
};

// The view with the league's rankings offered too (key L, then the order) when
// offer.league is given; without one, exactly the view above.
Outcome ViewRankings(Door& door, const RecordFiles& files, const PlayerRecord& current_player,
                     RecordPlace* place, const LeagueOffer& offer);

// The view at the door: the visit's gains saved onto the record as the file
// holds it, and the caller's own row the record so stored.
Outcome ViewRankings(Door& door, const RecordFiles& files, VisitRecord& visit,
                     const LeagueOffer& offer = {});

}  // namespace kerblo
