// Shuffling and the key sort behind it.
#include "cards/shuffle.h"

#include <cassert>
#include <utility>

namespace kerblo {

// Shuffles by giving each slot of the run a random key below 10000 and sorting the run by key.
// Each pass draws new keys over the order the last one left; slots outside the run keep their
// cards.
void ShuffleDeck(CardGame& game, std::uint16_t first, std::uint16_t last, std::uint16_t passes) {
  game.Tell(TableEvent::Kind::kShuffle, 0);
  if (first < 1 || last > kDeckSize || first > last) return;
  Table& table = game.table;
  for (std::uint16_t pass = 0; pass < passes; ++pass) {
    ReseedFromClock(game);
    for (int slot = first; slot <= last; ++slot) {
      table.Deck[static_cast<std::size_t>(slot)].SortKey =
          static_cast<std::uint16_t>(game.random.RandomBelow(10000));
    }
    SortDeckByKey(table, first, last);
  }
}

void SortDeckByKey(Table& table, std::uint16_t lo, std::uint16_t hi) {
  assert(lo >= 1 && hi <= kDeckSize);
  auto& deck = table.Deck;
  const auto key = [&](int slot) { return deck[static_cast<std::size_t>(slot)].SortKey; };
  // A copy of the key, since the swaps may move the pivot's slot.
  const std::uint16_t pivot = key((lo + hi) / 2);
  int i = lo;
  int j = hi;
  do {
    while (key(i) < pivot) ++i;
    while (pivot < key(j)) --j;
    if (i <= j) {
      std::swap(deck[static_cast<std::size_t>(i)], deck[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  // With keys 3, 1, 2 in slots 1 to 3, the pivot 1 leaves j at 1 and i at 2, so only slots 2 to 3
  // are sorted further.
  if (lo < j) SortDeckByKey(table, lo, static_cast<std::uint16_t>(j));
  if (i < hi) SortDeckByKey(table, static_cast<std::uint16_t>(i), hi);
}

}  // namespace kerblo
