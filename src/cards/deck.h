// The deck as draw pile and discard pile: building it in its fixed order,
// dealing the hands, drawing a card and putting the discards back under the
// draw pile when it runs out.
#pragma once

#include <string>

#include "cards/card_game.h"
#include "cards/table.h"

namespace kerblo {

// Fills slots 1 to 156 with the deck in its fixed order; SortKeys are left as
// they are.
void BuildDeck(Table& table);

// Deals seven cards to each seat from slots 1 to 28, turns up slot 29 as the
// first top card (copied into slot 1): TopIndex 1, NextDraw 30. The dealer (a
// seat, 1 to 4) is told as kDealt first.
void DealCards(CardGame& game, int dealer);

// Moves the next card of the draw pile to the end of the hand, reshuffling the
// discards first when the draw pile is empty. Returns false when no card could
// be drawn: the hand already holds kHandDrawLimit characters or more, or every
// card but the top card is in a hand. Then nothing changes and nothing is told.
// A draw through a reshuffle tells kDeckRanOut, the reshuffle's events, then
// kDrawnAfterReshuffle once the card is in the hand; all name CurrentSeat.
bool DrawCard(CardGame& game, std::string& hand);

// Puts the discard pile, without its top card, under the draw pile in its order
// and shuffles the new draw pile; the top card stays, alone, in slot 1. Tells
// kDiscardsReshuffled for CurrentSeat, then the shuffle's kShuffle.
void ReshuffleDiscards(CardGame& game);

}  // namespace kerblo
