// One player's record: name, experience and results at each of the four levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kerblo {

struct LevelStats {
  std::uint16_t Games = 0;
  std::int32_t Wins = 0;
  std::int32_t Score = 0;
  std::int16_t HighScore = 0;
};

struct PlayerRecord {
  std::string UserName;  // at most 30 characters
  std::uint16_t Experience = 0;
  std::array<LevelStats, 5> Stats{};  // entries 1 to 4 by Level; 0 unused
};

}  // namespace kerblo
