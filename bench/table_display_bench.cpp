// What one drawing of the card table costs: the time to build it and the bytes
// the caller's line must carry (at 2400 bit/s a line moves about 240 a second).
#include <benchmark/benchmark.h>

#include "support/game_rig.h"
#include "table/table_display.h"

namespace {

using kerblo::testing::GameRig;

void SetUpTable(GameRig& rig, bool graphic) {
  rig.table.Level = kerblo::Level::kChampionship;
  rig.table.CurrentSeat = 1;
  rig.game.view.GraphicHand = graphic;
  rig.table.Seats[1].Hand = "R5,GS,W,B0,W4,Y7,G2,";
  rig.table.Seats[2].Hand = "G1,G2,Y3,B4,R5,";
  rig.table.Seats[3].Hand = "Y1,B9,";
  rig.table.Seats[4].Hand = "B1,B2,B3,RT,";
  rig.table.Deck[1].card = 0x27;
}

// Arguments: ANSI on (1) or off (0), full drawing (1) or in place (0), graphic hand.
void BM_DrawTable(benchmark::State& state) {
  const bool ansi = state.range(0) != 0;
  const bool full = state.range(1) != 0;
  GameRig rig(ansi);
  SetUpTable(rig, ansi && state.range(2) != 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    kerblo::DrawTable(rig.game, full);
    kerblo::ShowPrompt(rig.game);
    bytes = rig.line.sent.size();
    rig.line.sent.clear();
  }
  state.counters["bytes/drawing"] = static_cast<double>(bytes);
  state.counters["s at 2400 bps"] = static_cast<double>(bytes) / 240.0;
}
BENCHMARK(BM_DrawTable)
    ->ArgNames({"ansi", "full", "graphic"})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({0, 1, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
