// The players as the sysop reads them: a text table, CSV, JSON (the form export
// writes and import reads), one player in full, and the JSON read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/player_record.h"

namespace kerblo::sysop {

// The four levels' names, by Level (entry 0 unused).
inline constexpr std::string_view kLevelNames[5] = {"", "Insane", "Championship", "Intermediate",
                                                    "Novice"};

// Names are CP437 in the file; every text the tool writes is UTF-8.
std::string TextTable(const std::vector<PlayerRecord>& players);
std::string CsvTable(const std::vector<PlayerRecord>& players);
// A JSON array of one object per player: name, experience, title, and an object
// for each level ("insane", ...) with games, wins, score and best.
std::string JsonTable(const std::vector<PlayerRecord>& players);
// One player in full, with the record's place in the file (counted from 1).
std::string PlayerDetails(const PlayerRecord& player, std::size_t record_number,
                          std::size_t record_count);

// Reads players back from JSON as JsonTable writes it ("title" is read and
// ignored; a missing number is 0). Every name must be 1 to 30 characters of
// code page 437 and given once. nullopt with error saying what is wrong and
// where.
std::optional<std::vector<PlayerRecord>> ParsePlayers(std::string_view json, std::string& error);

}  // namespace kerblo::sysop
