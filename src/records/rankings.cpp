// Rank order, the partition sort of the fifteen slots and the reading of the
// whole record file into them.
#include "records/rankings.h"

#include <utility>

namespace kerblo {

bool RanksAhead(const PlayerRecord& a, const PlayerRecord& b, RankKey key) {
  if (key == 0) return a.Experience > b.Experience;
  const LevelStats& x = a.Stats[key];
  const LevelStats& y = b.Stats[key];
  if (x.Wins != y.Wins) return x.Wins > y.Wins;
  if (x.Games != y.Games) return x.Games < y.Games;
  if (x.Score != y.Score) return x.Score > y.Score;
  return x.HighScore > y.HighScore;
}

void SortRankTable(Rankings& rankings, int lo, int hi, RankKey key) {
  auto& slot = rankings.RankTable;
  int i = lo;
  int j = hi;
  // The pivot is a copy of the middle slot's numbers: the order reads nothing
  // else, and copying no name keeps every sort free of allocation.
  PlayerRecord pivot;
  pivot.Experience = slot[(lo + hi) / 2].Experience;
  pivot.Stats = slot[(lo + hi) / 2].Stats;
  do {
    while (RanksAhead(slot[i], pivot, key)) ++i;
    while (RanksAhead(pivot, slot[j], key)) --j;
    if (i <= j) {
      std::swap(slot[i], slot[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) SortRankTable(rankings, lo, j, key);
  if (i < hi) SortRankTable(rankings, i, hi, key);
}

FileOutcome LoadRankings(const RecordFiles& files, RankKey key, Rankings& rankings) {
  SelectShareMode(ShareRead, files.share);
  const DosHandle handle = DosOpen(files.RecordPath(), files.share.OpenMode, files.share);
  SelectShareMode(ShareNormal, files.share);
  rankings.RankCount = 0;
  if (handle == kNoHandle) return FileOutcome{files.share.ShareError};

  RecordReader reader(handle);
  std::uint32_t count = 0;
  PlayerRecord& last = rankings.RankTable[kRankSlots];
  PlayerRecord scan;
  while (const std::optional<ConstRecordBytes> bytes = reader.Next()) {
    ++count;
    if (count <= kRankSlots) {
      DecodePlayerRecord(*bytes, rankings.RankTable[count]);
      continue;
    }
    // The first fifteen are sorted once before the rest are weighed against the
    // fifteenth, exactly as when the file was known to hold more than fifteen.
    if (count == kRankSlots + 1) SortRankTable(rankings, 1, kRankSlots, key);
    DecodeRecordNumbers(*bytes, scan);
    if (RanksAhead(scan, last, key)) {
      DecodePlayerRecord(*bytes, last);
      SortRankTable(rankings, 1, kRankSlots, key);
    }
  }
  if (count >= 1 && count <= kRankSlots) SortRankTable(rankings, 1, static_cast<int>(count), key);
  rankings.RankCount = static_cast<std::uint16_t>(count < kMaxRecords ? count : kMaxRecords);

  int error = reader.Error();
  int close_error = 0;
  DosClose(handle, close_error);
  if (error == 0) error = close_error;
  return FileOutcome{error};
}

}  // namespace kerblo
