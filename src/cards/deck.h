// The deck as draw pile and discard pile: building it in its fixed order,
// dealing the hands, drawing a card and putting the discards back under the
// draw pile when it runs out.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cards/card_game.h"
#include "cards/table.h"

namespace kerblo {

// The seats' names, by seat number 1 to 4 (entry 0 unused).
inline constexpr std::array<std::string_view, 5> SeatNames{"", "You", "Aunt Bertha", "Fast Eddie",
                                                           "Silent Sam"};

// Fills slots 1 to 156 with the deck in its fixed order; SortKeys are left as
// they are.
void BuildDeck(Table& table);

// Deals seven cards to each seat from slots 1 to 28, turns up slot 29 as the
// first top card (copied into slot 1): TopIndex 1, NextDraw 30.
void DealCards(CardGame& game, std::string_view dealer);

// Moves the next card of the draw pile to the end of the hand, reshuffling the
// discards first when the draw pile is empty. Returns false when no card could
// be drawn: the hand already holds kHandDrawLimit characters or more, or every
// card but the top card is in a hand. Then nothing changes and nothing is shown.
bool DrawCard(CardGame& game, std::string& hand);

// Puts the discard pile, without its top card, under the draw pile in its order
// and shuffles the new draw pile; the top card stays, alone, in slot 1.
void ReshuffleDiscards(CardGame& game);

}  // namespace kerblo
