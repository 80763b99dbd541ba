// The record file at its largest (65,535 players): the rankings under each key,
// both bulletins, and finding and saving the last player.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "records/bulletins.h"
#include "records/rankings.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "terminal/door_console.h"
#include "terminal/keyboard.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

enum class Order { kRandom, kAscending };

// A directory holding a KERBLO.DAT of 65,535 players, made once per order.
class FullFile {
 public:
  explicit FullFile(Order order) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kerblo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    std::mt19937 random(65535);
    std::ofstream out(directory_ + "/KERBLO.DAT", std::ios::binary);
    std::array<std::uint8_t, kRecordSize> bytes{};
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
      PlayerRecord r;
      r.UserName = "Player number " + std::to_string(i) + " of the board";
      if (order == Order::kAscending) {
        // Every record ranks ahead of all before it: the most work a scan can meet.
        r.Experience = static_cast<std::uint16_t>(i);
        for (int level = 1; level <= 4; ++level)
          r.Stats[level] = {100, static_cast<std::int32_t>(i), 0, 0};
      } else {
        r.Experience = static_cast<std::uint16_t>(random());
        for (int level = 1; level <= 4; ++level) {
          const auto games = static_cast<std::uint16_t>(random() % 200);
          r.Stats[level] = {games, static_cast<std::int32_t>(games ? random() % games : 0),
                            static_cast<std::int32_t>(random() % 20000) - 5000,
                            static_cast<std::int16_t>(random() % 1500)};
        }
      }
      EncodePlayerRecord(r, bytes);
      out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  ~FullFile() { std::filesystem::remove_all(directory_); }
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

FullFile& File(Order order) {
  static FullFile random_file(Order::kRandom);
  static FullFile ascending_file(Order::kAscending);
  return order == Order::kRandom ? random_file : ascending_file;
}

void RunLoadRankings(benchmark::State& state, Order order) {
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

void BM_LoadRankings(benchmark::State& state) { RunLoadRankings(state, Order::kRandom); }
BENCHMARK(BM_LoadRankings)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LoadRankingsWorstOrder(benchmark::State& state) {
  RunLoadRankings(state, Order::kAscending);
}
BENCHMARK(BM_LoadRankingsWorstOrder)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_WriteBulletins(benchmark::State& state) {
  ShareState share;
  RecordFiles files{File(Order::kRandom).Directory(), share};
  for (auto _ : state) {
    if (!WriteBulletins(files).Ok()) state.SkipWithError("WriteBulletins failed");
  }
}
BENCHMARK(BM_WriteBulletins)->Unit(benchmark::kMillisecond);

// The start of a visit by the player stored last, and the save at its end.
void BM_LoadAndSaveLastPlayer(benchmark::State& state) {
  ShareState share;
  RecordFiles files{File(Order::kRandom).Directory(), share};
  LocalScreen screen(nullptr, false);
  NoKeyboard keyboard;
  DoorConsole console(screen, keyboard);
  const std::string name = "Player number " + std::to_string(kMaxRecords - 1) + " of the board";
  PlayerRecord player;
  for (auto _ : state) {
    if (!LoadPlayer(console, files, name, player).Ok()) state.SkipWithError("LoadPlayer failed");
    if (!SavePlayer(files, player).Ok()) state.SkipWithError("SavePlayer failed");
  }
}
BENCHMARK(BM_LoadAndSaveLastPlayer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kerblo
