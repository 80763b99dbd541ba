// Saving a visit's gains onto the record as the file holds it.
#include "records/visit_record.h"

#include <optional>
#include <string>

namespace kerblo {
namespace {

// Turns what a visit gained into the record kept on file. LoadVisitRecord makes current and saved
// the same record; current then changes through the visit while NoteWin keeps the best wins.
// SaveVisitRecord gives UpdatePlayer two callbacks, the second of which calls WithGains to add
// current minus saved to the record on file. Only a save that succeeds moves the baseline, so the
// gains of a failed one are still there for the next.
std::int32_t Wrapping(std::int32_t a, std::int32_t b, bool subtract) {
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  return static_cast<std::int32_t>(subtract ? ua - ub : ua + ub);
}

// The difference is cut back to 16 bits, so a counter that wrapped during the visit still gives
// its true gain: from 65,530 to 4 is 10, and a base of 100 becomes 110.
std::uint16_t Wrapping16(std::uint16_t base, std::uint16_t now, std::uint16_t before) {
  return static_cast<std::uint16_t>(base + static_cast<std::uint16_t>(now - before));
}

}  // namespace

void VisitRecord::NoteWin(std::size_t level, std::int32_t score) {
  std::int32_t& best = best_wins.at(level);
  if (score > best) best = score;
}

PlayerRecord WithGains(const PlayerRecord* on_file, const VisitRecord& visit) {
  PlayerRecord merged = on_file != nullptr ? *on_file : PlayerRecord{};
  merged.UserName = visit.current.UserName;
  merged.Experience =
      Wrapping16(merged.Experience, visit.current.Experience, visit.saved.Experience);
  for (std::size_t level = 1; level <= 4; ++level) {
    LevelStats& to = merged.Stats[level];
    const LevelStats& now = visit.current.Stats[level];
    const LevelStats& before = visit.saved.Stats[level];
    to.Games = Wrapping16(to.Games, now.Games, before.Games);
    to.Wins = Wrapping(to.Wins, Wrapping(now.Wins, before.Wins, true), false);
    to.Score = Wrapping(to.Score, Wrapping(now.Score, before.Score, true), false);
    // The rule a won game applies to the best score, with this visit's best.
    const std::int32_t best = visit.best_wins[level];
    if (best != 0 && to.HighScore < best) to.HighScore = static_cast<std::int16_t>(best & 0xFFFF);
  }
  return merged;
}

Outcome LoadVisitRecord(DoorConsole& console, const RecordFiles& files, std::string_view name,
                        VisitRecord& visit) {
  Outcome loaded = LoadPlayer(console, files, name, visit.current, &visit.place);
  visit.saved = visit.current;
  visit.best_wins = {};
  return loaded;
}

Outcome SaveVisitRecord(const RecordFiles& files, VisitRecord& visit) {
  RecordUpdate update;
  update.name = [&visit] {
    // Asked under the writers' lock, which the tool holds while it renames.
    if (visit.presence != nullptr) {
      if (const std::optional<std::string> now = visit.presence->NameNow(); now && !now->empty()) {
        visit.current.UserName = *now;
      }
    }
    return visit.current.UserName;
  };
  // Declared outside the callback so that the very record merge handed over for writing can become
  // both current and saved after UpdatePlayer returns.
  PlayerRecord stored;
  update.merge = [&visit, &stored](const PlayerRecord* on_file) {
    stored = WithGains(on_file, visit);
    return stored;
  };
  Outcome saved = UpdatePlayer(files, update, &visit.place);
  if (saved.Ok()) {
    visit.current = stored;
    visit.saved = stored;
    visit.best_wins = {};
  }
  return saved;
}

}  // namespace kerblo
