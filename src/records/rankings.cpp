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

using HeldEntry = RankSelection::HeldEntry;
static_assert(sizeof(HeldEntry) == 16);

HeldEntry Held(const RankValue& value, std::uint8_t record) {
  return HeldEntry{value.high, value.low, record};
}

bool HeldAhead(const HeldEntry& a, const HeldEntry& b) {
  return a.high != b.high ? a.high > b.high : a.low > b.low;
}

void SortHeld(std::array<HeldEntry, kRankSlots + 1>& held, int lo, int hi) {
  PartitionSort(
      held, lo, hi, [](const HeldEntry& e) { return e; }, HeldAhead);
}

// Puts a new entry in slot 15 in its place among the sorted slots 1 to 14. When
// no two of the fifteen are equal there is only one best-first order, which
// every sort leaves, so moving the new entry up to its place gives exactly what
// the partition sort would; with a tie among them the partition sort decides
// where the equal ones end.
void ResortAfterReplacing(std::array<HeldEntry, kRankSlots + 1>& held) {
  const HeldEntry entry = held[kRankSlots];
  bool distinct = true;
  for (int slot = 1; slot < kRankSlots && distinct; ++slot) {
    distinct = (slot == kRankSlots - 1 || HeldAhead(held[slot], held[slot + 1])) &&
               (HeldAhead(held[slot], entry) || HeldAhead(entry, held[slot]));
  }
  if (!distinct) {
    SortHeld(held, 1, kRankSlots);
    return;
  }
  int slot = kRankSlots;
  for (; slot > 1 && HeldAhead(entry, held[slot - 1]); --slot) held[slot] = held[slot - 1];
  held[slot] = entry;
}

std::uint32_t Biased(std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; }

// A level's results as one value, most significant first: wins, fewer games,
// score, high score; the signed fields biased so that unsigned order is their
// signed order.
RankValue LevelRankValue(const LevelStats& s) {
  const std::uint32_t score = Biased(s.Score);
  const auto high = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s.HighScore) ^ 0x8000u);
  return RankValue{(std::uint64_t{Biased(s.Wins)} << 32) |
                       (std::uint64_t{static_cast<std::uint16_t>(0xFFFF - s.Games)} << 16) |
                       (score >> 16),
                   ((score & 0xFFFFu) << 16) | high};
}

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
  return LevelRankValue(record.Stats[key]);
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

RankSelection::RankSelection(RankKey key) : key_(key) { assert(key <= 4); }

template <typename ValueOf, typename SurelyBehind>
void RankSelection::OfferEach(std::span<const std::uint8_t> records, const ValueOf& value_of,
                              const SurelyBehind& surely_behind) {
  for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    const ConstRecordBytes bytes{records.data() + at, kRecordSize};
    ++count_;
    if (count_ <= kRankSlots) {
      DecodePlayerRecord(bytes, kept_[count_]);
      held_[count_] = Held(value_of(bytes), static_cast<std::uint8_t>(count_));
      continue;
    }
    // The first fifteen are sorted once before the rest are weighed against the
    // fifteenth, exactly as when the file was known to hold more than fifteen.
    if (count_ == kRankSlots + 1) SortHeld(held_, 1, kRankSlots);
    HeldEntry& last = held_[kRankSlots];
    if (surely_behind(bytes, last)) continue;
    const HeldEntry scan = Held(value_of(bytes), last.record);
    if (HeldAhead(scan, last)) {
      DecodePlayerRecord(bytes, kept_[last.record]);
      last = scan;
      ResortAfterReplacing(held_);
    }
  }
}

void RankSelection::OfferRecords(std::span<const std::uint8_t> records) {
  // One loop for each kind of order, so that reading the order from a record's
  // bytes costs no more than the loads and shifts of its own fields.
  if (key_ == 0) {
    OfferEach(
        records,
        [](ConstRecordBytes bytes) {
          return RankValue{DecodeExperience(bytes), 0};
        },
        [](ConstRecordBytes, const HeldEntry&) { return false; });
    return;
  }
  // Most records of a large file have fewer wins than the fifteenth held one:
  // those are behind it whatever their other numbers.
  const int level = key_;
  OfferEach(
      records,
      [level](ConstRecordBytes bytes) { return LevelRankValue(DecodeLevelStats(bytes, level)); },
      [level](ConstRecordBytes bytes, const HeldEntry& last) {
        return Biased(DecodeLevelStats(bytes, level).Wins) < (last.high >> 32);
      });
}

void RankSelection::Finish(Rankings& rankings) {
  if (count_ >= 1 && count_ <= kRankSlots) SortHeld(held_, 1, static_cast<int>(count_));
  const int filled = count_ < kRankSlots ? static_cast<int>(count_) : kRankSlots;
  for (int slot = 1; slot <= filled; ++slot) {
    rankings.RankTable[slot] = std::move(kept_[held_[slot].record]);
  }
  rankings.RankCount = static_cast<std::uint16_t>(count_ < kMaxRecords ? count_ : kMaxRecords);
}

namespace {

// Reads the whole record file once, offering every record to each selection.
Outcome OfferRecordFile(const RecordFiles& files, std::span<RankSelection> selections) {
  SelectShareMode(ShareRead, files.share);
  const DosHandle handle = DosOpen(files.RecordPath(), files.share.OpenMode, files.share);
  SelectShareMode(ShareNormal, files.share);
  if (handle == kNoHandle) return Outcome{files.share.ShareError};

  // Each selection takes a whole block in turn, while the block is in the cache.
  RecordReader reader(handle);
  for (std::span<const std::uint8_t> records = reader.NextRecords(); !records.empty();
       records = reader.NextRecords()) {
    for (RankSelection& selection : selections) selection.OfferRecords(records);
  }
  int error = reader.Error();
  int close_error = 0;
  DosClose(handle, close_error);
  if (error == 0) error = close_error;
  return Outcome{error};
}

}  // namespace

Outcome LoadRankings(const RecordFiles& files, RankKey key, Rankings& rankings) {
  // The slots are sorted as entries of (order, where the record is kept); the
  // same procedure over the same comparisons leaves the same order as sorting
  // the records themselves, and a swap moves a few bytes instead of a record.
  std::array<RankSelection, 1> selection{RankSelection(key)};
  Outcome read = OfferRecordFile(files, selection);
  selection[0].Finish(rankings);
  return read;
}

Outcome LoadAllRankings(const RecordFiles& files, AllRankings& all) {
  std::array<RankSelection, kRankKeys> selections{
      RankSelection(0), RankSelection(1), RankSelection(2), RankSelection(3), RankSelection(4)};
  Outcome read = OfferRecordFile(files, selections);
  for (int key = 0; key < kRankKeys; ++key) selections[key].Finish(all[key]);
  return read;
}

}  // namespace kerblo
