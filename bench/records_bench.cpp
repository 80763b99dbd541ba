// The record file at its largest (65,535 players): the rankings under each key,
// both bulletins, and finding and saving the last player.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "bench_records.h"
#include "records/bulletins.h"
#include "records/rankings.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "terminal/door_console.h"
#include "terminal/keyboard.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

using bench::RecordOrder;

// A directory holding a KERBLO.DAT of 65,535 players, made once per order.
class FullFile {
 public:
  explicit FullFile(RecordOrder order) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kerblo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    bench::WriteBenchRecordFile(directory_ + "/KERBLO.DAT", kMaxRecords, order);
  }
  ~FullFile() { std::filesystem::remove_all(directory_); }
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

FullFile& File(RecordOrder order) {
  static FullFile random_file(RecordOrder::kRandom);
  static FullFile ascending_file(RecordOrder::kAscending);
  return order == RecordOrder::kRandom ? random_file : ascending_file;
}

void RunLoadRankings(benchmark::State& state, RecordOrder order) {
  ShareState share;
  RecordFiles files{File(order).Directory(), share};
  const auto key = static_cast<RankKey>(state.range(0));
  Rankings rankings;
  for (auto _ : state) {
    if (!LoadRankings(files, key, rankings).Ok()) state.SkipWithError("LoadRankings failed");
    benchmark::DoNotOptimize(rankings.RankTable[1].Experience);
  }
  state.SetItemsProcessed(state.iterations() * rankings.RankCount);
}

void BM_LoadRankings(benchmark::State& state) { RunLoadRankings(state, RecordOrder::kRandom); }
BENCHMARK(BM_LoadRankings)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LoadRankingsWorstOrder(benchmark::State& state) {
  RunLoadRankings(state, RecordOrder::kAscending);
}
BENCHMARK(BM_LoadRankingsWorstOrder)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_WriteBulletins(benchmark::State& state) {
  ShareState share;
  RecordFiles files{File(RecordOrder::kRandom).Directory(), share};
  for (auto _ : state) {
    if (!WriteBulletins(files).Ok()) state.SkipWithError("WriteBulletins failed");
  }
}
BENCHMARK(BM_WriteBulletins)->Unit(benchmark::kMillisecond);

// The start of a visit by the player stored last, and the save at its end:
// with the place the load found (arg 1), as the door saves, or searching the
// file again (arg 0).
void BM_LoadAndSaveLastPlayer(benchmark::State& state) {
  ShareState share;
  RecordFiles files{File(RecordOrder::kRandom).Directory(), share};
  LocalScreen screen(nullptr, false);
  NoKeyboard keyboard;
  DoorConsole console(screen, keyboard);
  const std::string name = "Player number " + std::to_string(kMaxRecords - 1) + " of the board";
  PlayerRecord player;
  const bool with_place = state.range(0) != 0;
  for (auto _ : state) {
    RecordPlace place;
    RecordPlace* const known = with_place ? &place : nullptr;
    if (!LoadPlayer(console, files, name, player, known).Ok()) {
      state.SkipWithError("LoadPlayer failed");
    }
    if (!SavePlayer(files, player, known).Ok()) state.SkipWithError("SavePlayer failed");
  }
}
BENCHMARK(BM_LoadAndSaveLastPlayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kerblo
