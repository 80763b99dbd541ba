// Tables set up as a test of the cards needs them, for the engine alone and for
// the table at the door alike.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/table.h"

namespace kerblo::testing {

// The cards in slots first to last, in no order.
inline std::multiset<Card> CardsIn(const Table& table, int first, int last) {
  std::multiset<Card> cards;
  for (int slot = first; slot <= last; ++slot) cards.insert(table.Deck[slot].card);
  return cards;
}

// A table late in a game: slots 1 to top are the discard pile, the cards of
// slots top + 1 to next_draw - 1 are in the four hands (dealt round), and the
// draw pile is next_draw to 156.
inline void LateTable(Table& table, int top, int next_draw) {
  BuildDeck(table);
  for (int seat = 1; seat <= 4; ++seat) table.Seats[seat].Hand.clear();
  for (int slot = top + 1; slot < next_draw; ++slot) {
    table.Seats[1 + (slot % 4)].Hand += CardShortName(table.Deck[slot].card) + ",";
  }
  table.TopIndex = static_cast<std::uint16_t>(top);
  table.NextDraw = static_cast<std::uint16_t>(next_draw);
}

// The named card on top, in slot 10.
inline void SetTop(Table& table, std::string_view name) {
  table.TopIndex = 10;
  table.Deck[10].card = ParseCardName(name);
}

// A built deck with the named card on top (slot 10), the draw pile from slot
// 60, seat's turn and every hand Y9.
inline void SetTable(Table& table, std::string_view top, int seat) {
  BuildDeck(table);
  SetTop(table, top);
  table.NextDraw = 60;
  table.CurrentSeat = static_cast<std::uint8_t>(seat);
  for (int s = 1; s <= 4; ++s) table.Seats[s].Hand = "Y9,";
}

// The card below_top slots under the top card of the discard pile.
inline std::string Discard(const Table& table, int below_top) {
  return CardShortName(table.Deck[table.TopIndex - below_top].card);
}

}  // namespace kerblo::testing
