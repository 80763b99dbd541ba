// Rank order, the partition sort of the fifteen slots and the reading of the
// whole record file into them.
#include "records/rankings.h"

#include <cassert>
#include <utility>

namespace kerblo {
namespace {

// The partition sort of slots lo to hi, best first. ahead(x, y) says whether x
// stands strictly ahead of y; the pivot is a copy of the middle slot's order
// (pivot_of), since swaps move the slot itself.
template <typename Slots, typename PivotOf, typename Ahead>
void PartitionSort(Slots& slot, int lo, int hi, const PivotOf& pivot_of, const Ahead& ahead) {
  int i = lo;
  int j = hi;
  const auto pivot = pivot_of(slot[(lo + hi) / 2]);
  do {
    while (ahead(slot[i], pivot)) ++i;
    while (ahead(pivot, slot[j])) --j;
    if (i <= j) {
      std::swap(slot[i], slot[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) PartitionSort(slot, lo, j, pivot_of, ahead);
  if (i < hi) PartitionSort(slot, i, hi, pivot_of, ahead);
}

// A held record's order and where the record itself is kept.
struct HeldEntry {
  RankValue value;
  std::uint8_t record = 0;
};

const RankValue& OrderOf(const HeldEntry& entry) { return entry.value; }
const RankValue& OrderOf(const RankValue& value) { return value; }

void SortHeld(std::array<HeldEntry, kRankSlots + 1>& held, int lo, int hi) {
  PartitionSort(
      held, lo, hi, [](const HeldEntry& e) { return e.value; },
      [](const auto& a, const auto& b) { return OrderOf(a) > OrderOf(b); });
}

std::uint32_t Biased(std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; }

}  // namespace

bool RanksAhead(const PlayerRecord& a, const PlayerRecord& b, RankKey key) {
  assert(key <= 4);
  if (key == 0) return a.Experience > b.Experience;
  const LevelStats& x = a.Stats[key];
  const LevelStats& y = b.Stats[key];
  if (x.Wins != y.Wins) return x.Wins > y.Wins;
  if (x.Games != y.Games) return x.Games < y.Games;
  if (x.Score != y.Score) return x.Score > y.Score;
  return x.HighScore > y.HighScore;
}

RankValue RankValueOf(const PlayerRecord& record, RankKey key) {
  assert(key <= 4);
  if (key == 0) return RankValue{record.Experience, 0};
  // Most significant first: wins, fewer games, score, high score; the signed
  // fields biased so that unsigned order is their signed order.
  const LevelStats& s = record.Stats[key];
  const std::uint32_t score = Biased(s.Score);
  const auto high = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s.HighScore) ^ 0x8000u);
  return RankValue{(std::uint64_t{Biased(s.Wins)} << 32) |
                       (std::uint64_t{static_cast<std::uint16_t>(0xFFFF - s.Games)} << 16) |
                       (score >> 16),
                   ((score & 0xFFFFu) << 16) | high};
}

void SortRankTable(Rankings& rankings, int lo, int hi, RankKey key) {
  // The pivot keeps the middle slot's numbers only: the order reads nothing
  // else, and copying no name keeps the sort free of allocation.
  const auto pivot_of = [](const PlayerRecord& r) {
    PlayerRecord numbers;
    numbers.Experience = r.Experience;
    numbers.Stats = r.Stats;
    return numbers;
  };
  const auto ahead = [key](const PlayerRecord& a, const PlayerRecord& b) {
    return RanksAhead(a, b, key);
  };
  PartitionSort(rankings.RankTable, lo, hi, pivot_of, ahead);
}

FileOutcome LoadRankings(const RecordFiles& files, RankKey key, Rankings& rankings) {
  SelectShareMode(ShareRead, files.share);
  const DosHandle handle = DosOpen(files.RecordPath(), files.share.OpenMode, files.share);
  SelectShareMode(ShareNormal, files.share);
  rankings.RankCount = 0;
  if (handle == kNoHandle) return FileOutcome{files.share.ShareError};

  // The slots are sorted as entries of (order, where the record is kept); the
  // same procedure over the same comparisons leaves the same order as sorting
  // the records themselves, and a swap moves a few bytes instead of a record.
  std::array<PlayerRecord, kRankSlots + 1> kept;
  std::array<HeldEntry, kRankSlots + 1> held{};
  PlayerRecord scan;
  RecordReader reader(handle);
  std::uint32_t count = 0;
  while (const std::optional<ConstRecordBytes> bytes = reader.Next()) {
    ++count;
    if (count <= kRankSlots) {
      DecodePlayerRecord(*bytes, kept[count]);
      held[count] = HeldEntry{RankValueOf(kept[count], key), static_cast<std::uint8_t>(count)};
      continue;
    }
    // The first fifteen are sorted once before the rest are weighed against the
    // fifteenth, exactly as when the file was known to hold more than fifteen.
    if (count == kRankSlots + 1) SortHeld(held, 1, kRankSlots);
    DecodeRecordNumbers(*bytes, scan);
    const RankValue value = RankValueOf(scan, key);
    if (value > held[kRankSlots].value) {
      DecodePlayerRecord(*bytes, kept[held[kRankSlots].record]);
      held[kRankSlots].value = value;
      SortHeld(held, 1, kRankSlots);
    }
  }
  if (count >= 1 && count <= kRankSlots) SortHeld(held, 1, static_cast<int>(count));
  const int filled = count < kRankSlots ? static_cast<int>(count) : kRankSlots;
  for (int slot = 1; slot <= filled; ++slot) {
    rankings.RankTable[slot] = std::move(kept[held[slot].record]);
  }
  rankings.RankCount = static_cast<std::uint16_t>(count < kMaxRecords ? count : kMaxRecords);

  int error = reader.Error();
  int close_error = 0;
  DosClose(handle, close_error);
  if (error == 0) error = close_error;
  return FileOutcome{error};
}

}  // namespace kerblo
