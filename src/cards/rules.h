// The rules of play: which card may be laid on the top card, laying a card from
// a hand, the action cards' effects and how the turn passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cards/card_game.h"
#include "cards/table.h"

namespace kerblo {

// Same colour or value as the top card, or either of them a W card.
bool CanPlayOnTop(const Table& table, Card card);

// The short name occurs in the hand text; "W" is looked for as "W," so that a
// hand holding only W4 does not hold the Wild card.
bool HandHasCard(std::string_view hand, std::string_view name);

// Removes the first "name," from the hand and lays the card on the discard
// pile. Returns false, changing nothing, when the hand holds no such entry.
bool PlayFromHand(Table& table, std::string& hand, std::string_view name);

// The effect of the card just laid by CurrentSeat: Take 2 and Take 4 Wild make
// the next seat draw, Skip passes it over (both leave it the current seat, so
// the layer's own AdvanceTurn goes past it), Back-Up reverses the direction.
// Tells kCardEffect for the layer first, whatever the card, then kTookCards or
// kSkipped for the victim.
void ApplyCardEffect(CardGame& game, std::string_view name);

// CurrentSeat one step in Direction, 4 wrapping to 1 and 1 to 4.
void AdvanceTurn(Table& table);
void ReverseDirection(Table& table);
// The seat one step from CurrentSeat in Direction.
std::uint8_t NextSeat(const Table& table);

// Lays the seat's first copy of the top card, if it holds one: the seat becomes
// CurrentSeat, and the card's effect is applied when with_effect. False, with
// nothing changed, when the seat holds no copy.
bool PlayIdenticalCard(CardGame& game, int seat, bool with_effect);

}  // namespace kerblo
