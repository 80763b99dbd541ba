// The player JSON invariants for the fuzz target and its corpus replay.
#include "support/player_json_check.h"

#include <optional>
#include <set>
#include <vector>

#include "records/record_codec.h"
#include "sysop/player_table.h"

namespace kerblo::testing {
namespace {

// Runs any text through the player parser, exports what was read and parses that export again.
// CheckPlayerJson returns the first rule broken; text refused with a reason counts as a pass.
// SameRecord decides whether a player survived the round trip, comparing name, experience and the
// counters of levels 1 to 4.
bool SameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  if (a.UserName != b.UserName || a.Experience != b.Experience) return false;
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& x = a.Stats[static_cast<std::size_t>(level)];
    const LevelStats& y = b.Stats[static_cast<std::size_t>(level)];
    if (x.Games != y.Games || x.Wins != y.Wins || x.Score != y.Score ||
        x.HighScore != y.HighScore) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string CheckPlayerJson(std::string_view text) {
  std::string error;
  const std::optional<std::vector<PlayerRecord>> players = sysop::ParsePlayers(text, error);
  if (!players) return error.empty() ? "refused without a reason" : "";
  std::set<std::string> names;
  for (const PlayerRecord& player : *players) {
    if (player.UserName.empty() || player.UserName.size() > kMaxUserName) {
      return "a name of " + std::to_string(player.UserName.size()) + " characters";
    }
    // The set compares exact bytes, so names that differ only in case count as two.
    if (!names.insert(player.UserName).second) return "a name read twice";
  }
  const std::optional<std::vector<PlayerRecord>> again =
      sysop::ParsePlayers(sysop::JsonTable(*players), error);
  if (!again) return "its own export refused: " + error;
  // Must come before the loop, which indexes both lists by the same i and so also requires the
  // export to keep the order.
  if (again->size() != players->size()) return "its own export read back short";
  for (std::size_t i = 0; i < players->size(); ++i) {
    if (!SameRecord((*players)[i], (*again)[i])) return "a player changed through its export";
  }
  return "";
}

}  // namespace kerblo::testing
