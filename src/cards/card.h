// The card vocabulary: a card's short and long names, reading a typed name back
// into a card, which codes are real cards, and what a card is worth at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cards/table.h"

namespace kerblo {

// Colour nibbles.
inline constexpr Card kColorGani = 0x10;   // G
inline constexpr Card kColorRen = 0x20;    // R
inline constexpr Card kColorYoren = 0x30;  // Y
inline constexpr Card kColorBuque = 0x40;  // B
inline constexpr Card kColorWild = 0x50;   // W

// Values of the four plain colours beyond the digits 0 to 9.
inline constexpr int kValueSkip = 10;
inline constexpr int kValueBackUp = 11;
inline constexpr int kValueTakeTwo = 12;

inline constexpr Card kNoCard = 0x00;  // what a text naming no card parses to
inline constexpr Card kWildCard = 0x50;
inline constexpr Card kTakeFourWild = 0x54;

inline constexpr Card ColorOf(Card card) { return card & 0xF0; }
inline constexpr int ValueOf(Card card) { return card & 0x0F; }
inline constexpr bool IsWild(Card card) { return ColorOf(card) == kColorWild; }

// "R5", "GS", "W", "W4"; "Unknown" for the values 13 to 15.
std::string CardShortName(Card card);
// "Ren 5", "Gani Skip", "Wild Kerblo", "Take 4 Wild Kerblo"; "Mistery" for code 0.
std::string CardLongName(Card card);
// The card a short name stands for; kNoCard when the text names none. Only
// upper-case letters are read, and the result may still be no real card (W5).
Card ParseCardName(std::string_view text);
// True for the 54 codes that are cards of the deck.
bool IsValidCard(Card card);
// What a card left in a hand costs, by its short name: W 3, W4 4, an action
// card (second character B, S or T) 2, anything else 1.
int CardPoints(std::string_view short_name);

}  // namespace kerblo
