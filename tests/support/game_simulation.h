// Whole games played by the computer strategy at every seat, the caller's
// included, on a door whose line and screen cost next to nothing; the table is
// checked after every move. Shared by the simulation test and its benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace kerblo::testing {

struct SimulationStats {
  long games = 0;
  long moves = 0;
  long pounces = 0;
  long matches = 0;
  long stacks = 0;
  long caller_draws = 0;
  long refused_draws = 0;  // the caller's draws that could take no card
  long reshuffles = 0;
  long empty_turns = 0;  // turns in which a seat laid nothing
  long unfinished = 0;   // games that reached the move cap
  std::size_t longest_hand = 0;
  long longest_game = 0;
  std::string first_fault;  // empty while every check held
};

class GameSimulation {
 public:
  // caller_draw_percent: how often the caller draws instead of playing; a
  // caller who draws nearly always fills its hand and empties the deck.
  explicit GameSimulation(std::uint64_t seed, int caller_draw_percent = 10);
  ~GameSimulation();

  // Plays one whole game from the deal to a winner, checking the table after
  // every move; false when a check failed (Stats().first_fault says which).
  bool PlayOneGame();
  const SimulationStats& Stats() const { return stats_; }

  // A game longer than this counts as never ending.
  static constexpr long kMoveCap = 20000;

 private:
  struct Rig;
  bool Check(const char* after);

  std::unique_ptr<Rig> rig_;
  std::mt19937_64 choices_;
  int caller_draw_percent_;
  SimulationStats stats_;
};

}  // namespace kerblo::testing
