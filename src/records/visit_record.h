// The caller's record through one visit: the record the visit shows and the
// games change, and what the file held for it at the last load or save, so
// that every save adds to the record as it is on file then only what the visit
// has gained since: a change the sysop made meanwhile stays, and no gain is
// counted twice.
#pragma once

#include <array>
#include <cstdint>

#include "platform/outcome.h"
#include "records/player_record.h"
#include "records/presence_file.h"
#include "records/record_file.h"
#include "terminal/door_console.h"

namespace kerblo {

struct VisitRecord {
  PlayerRecord current;  // CurrentPlayer: what the visit shows
  PlayerRecord saved;    // the record as the last load or save left it on file
  // The best winning score at each level (1 to 4) since the last load or
  // save; 0 for none (a win scores at least the three hands left).
  std::array<std::int32_t, 5> best_wins{};
  RecordPlace place;  // where the record stands in the file
  // Where the sysop's tool tells the door of a new name (null: nowhere).
  PresenceSlot* presence = nullptr;

  // Counts a won game's score toward the best score at level (1 to 4).
  void NoteWin(std::size_t level, std::int32_t score);
};

// The record as the file holds it (null: not at all) with what visit has gained
// since its last load or save added: experience, games, wins and score by
// their differences, and a best score beaten by this visit's best win. Sums
// wrap as the record's fields do.
PlayerRecord WithGains(const PlayerRecord* on_file, const VisitRecord& visit);

// LoadPlayer into visit.current, which is then also what was saved.
Outcome LoadVisitRecord(DoorConsole& console, const RecordFiles& files, std::string_view name,
                        VisitRecord& visit);

// Saves what the visit gained since the last load or save into the caller's
// record as the file holds it now, under the name the presence slot holds
// (the sysop's tool renames a caller in the door there), or appended with only
// those gains when the file holds the name no more. The record stored is then
// both what the visit shows and what was saved.
Outcome SaveVisitRecord(const RecordFiles& files, VisitRecord& visit);

}  // namespace kerblo
