// The four levels of play. A level's number also indexes everything kept by
// level: the record's per-level results and the tables of names and colours.
#pragma once

#include <cstdint>

namespace kerblo {

enum class Level : std::uint8_t {
  kNone = 0,  // no game
  kInsane = 1,
  kChampionship = 2,
  kIntermediate = 3,
  kNovice = 4,
};

// The level's number, 0 to 4: its index in every table kept by level.
constexpr int LevelIndex(Level level) { return static_cast<int>(level); }

// The level numbered index; kNone for any number outside 1 to 4.
constexpr Level LevelAt(int index) {
  return index >= 1 && index <= 4 ? static_cast<Level>(index) : Level::kNone;
}

}  // namespace kerblo
