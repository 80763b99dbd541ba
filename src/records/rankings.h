// The order of players (by experience or by one level's results) and the table
// of the best fifteen records that the rankings view and the bulletins read.
#pragma once

#include <array>
#include <cstdint>

#include "records/player_record.h"
#include "records/record_file.h"

namespace kerblo {

// 0 orders by experience; 1 to 4 by the results at that level.
using RankKey = std::uint8_t;

inline constexpr int kRankSlots = 15;
// Rows a rankings list or a bulletin table shows.
inline constexpr int kRowsShown = 10;

struct Rankings {
  std::array<PlayerRecord, kRankSlots + 1> RankTable{};  // slots 1 to 15; 0 unused
  // Records read from the file (all of them, not only those held).
  std::uint16_t RankCount = 0;

  int SlotsFilled() const { return RankCount < kRankSlots ? RankCount : kRankSlots; }
  // Slots 1 to this are the rows shown: 10 when more than 10 were read.
  int RowsShown() const { return RankCount > kRowsShown ? kRowsShown : RankCount; }
};

// True when a stands strictly ahead of b under key.
bool RanksAhead(const PlayerRecord& a, const PlayerRecord& b, RankKey key);

// A record's place under key packed into one comparable value: RankValueOf(a) >
// RankValueOf(b) exactly when RanksAhead(a, b, key). Lets the scan of a large
// file order records with two integer comparisons.
struct RankValue {
  std::uint64_t high = 0;
  std::uint32_t low = 0;
  friend auto operator<=>(const RankValue&, const RankValue&) = default;
};
RankValue RankValueOf(const PlayerRecord& record, RankKey key);

// Sorts slots lo to hi (lo >= 1) best first, by recursive partitioning. Records
// equal under key end in whatever order the partitioning leaves them.
void SortRankTable(Rankings& rankings, int lo, int hi, RankKey key);

// Fills the table with the best records of the record file under key, reading
// the file once and holding no more than the fifteen slots and one scan record.
FileOutcome LoadRankings(const RecordFiles& files, RankKey key, Rankings& rankings);

}  // namespace kerblo
