// The wizram 2000: shuffling a run of deck slots by giving every card a random
// key and sorting the run by it, several passes over.
#pragma once

#include <cstdint>

#include "cards/card_game.h"
#include "cards/table.h"

namespace kerblo {

// Shuffles slots first to last in the given number of passes, reseeding from
// the clock before each; tells kShuffle once, before the first.
void ShuffleDeck(CardGame& game, std::uint16_t first, std::uint16_t last, std::uint16_t passes);

// Sorts slots lo to hi by SortKey, ascending, moving whole slots: a recursive
// quicksort with Hoare partitioning. Equal keys end in either order.
void SortDeckByKey(Table& table, std::uint16_t lo, std::uint16_t hi);

}  // namespace kerblo
