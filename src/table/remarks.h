// What the computer players say at the caller: the quoted two-colour line, the
// taunts when the caller draws and the retorts to a play that is not allowed.
#pragma once

#include <array>
#include <string_view>

#include "table/game.h"
#include "terminal/door_console.h"

namespace kerblo {

inline constexpr std::array<std::string_view, 8> DrawTaunts{
    "Look who's taking another card", "My goodness, another one?", "Take one for me too <g>",
    "Ha Ha Ha Ha Ha Ha Ha Ha",        "Your out too, eh",          "Buy a vowel, too! <g>",
    "You'll never win that way",      "Look at 'em crack",
};

// One line: the text between quote marks with a comma before the closing one,
// then a blank and the attribution ("Are you sure," asks Aunt Bertha.). Leaves
// colour 11 set.
void SayQuote(DoorConsole& console, std::string_view text, std::string_view attribution);

// A random taunt after the caller drew a card, said by a random computer seat.
// The caller pauses afterwards.
void SayDrawTaunt(Game& game);

// Why the caller's P command laid nothing.
enum class PlayRefusal {
  kMadeUpCard,   // the text names no card of the deck
  kNotPlayable,  // the card cannot be laid on the top card
  kNotInHand,    // the caller holds no such card
};

// The retort of a random computer seat; the caller pauses afterwards.
void SayPlayRefusal(Game& game, PlayRefusal refusal);

}  // namespace kerblo
