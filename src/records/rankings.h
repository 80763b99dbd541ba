// The order of players (by experience or by one level's results) and the table
// of the best fifteen records that the rankings view and the bulletins read.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "records/player_record.h"
#include "records/record_codec.h"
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

// The choice of the best fifteen records under one key from the records of the
// file offered one at a time, in file order: the first fifteen are held and
// sorted, and each later one that ranks ahead of the fifteenth takes its slot
// before the fifteen are sorted again. Holds no more than the fifteen records.
class RankSelection {
 public:
  explicit RankSelection(RankKey key);

  // Offers whole records, record after record in file order.
  void OfferRecords(std::span<const std::uint8_t> records);
  // Moves the chosen records into rankings, best first, with the count offered.
  void Finish(Rankings& rankings);

  // A held record's order and where the record itself is kept, in 16 bytes so
  // that the sort's swaps stay cheap.
  struct HeldEntry {
    std::uint64_t high = 0;
    std::uint32_t low = 0;
    std::uint8_t record = 0;
  };

 private:
  // Offers each record with its order under the key as value_of reads it;
  // surely_behind(record, fifteenth) may tell cheaply that it is not ahead.
  template <typename ValueOf, typename SurelyBehind>
  void OfferEach(std::span<const std::uint8_t> records, const ValueOf& value_of,
                 const SurelyBehind& surely_behind);

  RankKey key_;
  std::uint32_t count_ = 0;
  std::array<PlayerRecord, kRankSlots + 1> kept_;
  std::array<HeldEntry, kRankSlots + 1> held_{};
};

// Fills the table with the best records of the record file under key, reading
// the file once and holding no more than the fifteen slots and one scan record.
Outcome LoadRankings(const RecordFiles& files, RankKey key, Rankings& rankings);

// The tables under every key, 0 to 4, as LoadRankings gives them one by one, from
// a single reading of the file.
inline constexpr int kRankKeys = 5;
using AllRankings = std::array<Rankings, kRankKeys>;
Outcome LoadAllRankings(const RecordFiles& files, AllRankings& all);

}  // namespace kerblo
