// How many whole games a second the card engine plays with every seat on the
// computer strategy, checks after every move included, on a cheap door.
#include <benchmark/benchmark.h>

#include "support/game_simulation.h"

namespace {

void BM_WholeGames(benchmark::State& state) {
  kerblo::testing::GameSimulation simulation(12345, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!simulation.PlayOneGame()) {
      state.SkipWithError(simulation.Stats().first_fault.c_str());
      break;
    }
  }
  const auto& stats = simulation.Stats();
  state.counters["games/s"] =
      benchmark::Counter(static_cast<double>(stats.games), benchmark::Counter::kIsRate);
  state.counters["moves/game"] =
      static_cast<double>(stats.moves) / static_cast<double>(stats.games ? stats.games : 1);
}
// The caller draws on 10% of its turns (the tests' usual games), or on 85%.
BENCHMARK(BM_WholeGames)->Arg(10)->Arg(85)->Unit(benchmark::kMicrosecond);

}  // namespace
