// The state of the card table: the deck that is both draw and discard pile, the
// four seats with their hands, whose turn it is, the direction of play and the
// level.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cards/level.h"

namespace kerblo {

// Colour in the high nibble (0x10 G, 0x20 R, 0x30 Y, 0x40 B, 0x50 W), value low.
using Card = std::uint8_t;

struct DeckEntry {
  Card card = 0;
  std::uint16_t SortKey = 0;
};

struct Seat {
  std::string Hand;  // short names, each followed by a comma: "R5,GS,W,"
};

inline constexpr int kDeckSize = 156;

struct Table {
  std::array<DeckEntry, kDeckSize + 1> Deck{};  // slots 1 to 156; slot 0 unused
  std::uint16_t TopIndex = 1;                   // slots 1..TopIndex are the discard pile
  std::uint16_t NextDraw = 157;                 // slots NextDraw..156 are the draw pile
  std::array<Seat, 5> Seats{};                  // seats 1 to 4; 1 is the caller
  std::uint8_t CurrentSeat = 1;
  std::int16_t Direction = 1;
  ::kerblo::Level Level = ::kerblo::Level::kNone;

  Card TopCard() const { return Deck[TopIndex].card; }
};

}  // namespace kerblo
