// Laying cards, their effects and the turn order.
#include "cards/rules.h"

#include <cassert>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"

namespace kerblo {

// Carries out a play against the shared Table: the name is cut from a hand's text, its card goes
// one slot above the old top, and its effect then moves CurrentSeat, flips Direction or makes a
// seat draw. ApplyCardEffect takes CurrentSeat for the seat that laid the card, so that must be
// right before it runs. PlayIdenticalCard shows the whole order for a given seat.
bool CanPlayOnTop(const Table& table, Card card) {
  const Card top = table.TopCard();
  return ColorOf(card) == ColorOf(top) || ValueOf(card) == ValueOf(top) || IsWild(card) ||
         IsWild(top);
}

bool HandHasCard(std::string_view hand, std::string_view name) {
  if (name == "W") return hand.find("W,") != std::string_view::npos;
  return hand.find(name) != std::string_view::npos;
}

bool PlayFromHand(Table& table, std::string& hand, std::string_view name) {
  // The comma ends the match, so "W" becomes "W," and passes over a "W4," entry.
  const std::string entry = std::string(name) + ',';
  const std::size_t at = hand.find(entry);
  if (at == std::string::npos) return false;
  hand.erase(at, entry.size());
  // A card in a hand means the discard pile ends below NextDraw - 1, so the
  // slot taken holds no undrawn card.
  assert(table.TopIndex < kDeckSize);
  ++table.TopIndex;
  // The name is read again here, after the erase, so it must not be a view into the hand itself.
  table.Deck[table.TopIndex].card = ParseCardName(name);
  return true;
}

void ApplyCardEffect(CardGame& game, std::string_view name) {
  Table& table = game.table;
  const Card card = ParseCardName(name);
  game.Tell(TableEvent::Kind::kCardEffect, table.CurrentSeat, card);

  const auto make_victim_draw = [&](int cards) {
    // The turn moves first, so that Current() is the victim: after a Take 2 by seat 4 in direction
    // 1, seat 1 draws.
    AdvanceTurn(table);
    Seat& victim = game.Current();
    for (int i = 0; i < cards; ++i) DrawCard(game, victim.Hand);
    game.Tell(TableEvent::Kind::kTookCards, table.CurrentSeat, card, cards);
  };

  if (ValueOf(card) == kValueTakeTwo) {
    make_victim_draw(2);
  } else if (ValueOf(card) == kValueSkip) {
    AdvanceTurn(table);
    game.Tell(TableEvent::Kind::kSkipped, table.CurrentSeat, card);
  } else if (ValueOf(card) == kValueBackUp) {
    ReverseDirection(table);
  } else if (card == kTakeFourWild) {
    // Compared as a whole card, not by value; a card matching no branch has no effect beyond the
    // event already told.
    make_victim_draw(4);
  }
}

namespace {

std::uint8_t StepFrom(int seat, int direction) {
  // Worked out in int so that 5 and 0 can show up before the wrap: 4 + 1 gives 1, and 1 - 1 gives
  // 4.
  seat += direction;
  if (seat > 4) seat = 1;
  if (seat < 1) seat = 4;
  return static_cast<std::uint8_t>(seat);
}

}  // namespace

void AdvanceTurn(Table& table) { table.CurrentSeat = StepFrom(table.CurrentSeat, table.Direction); }

void ReverseDirection(Table& table) {
  table.Direction = static_cast<std::int16_t>(-table.Direction);
}

std::uint8_t NextSeat(const Table& table) { return StepFrom(table.CurrentSeat, table.Direction); }

bool PlayIdenticalCard(CardGame& game, int seat, bool with_effect) {
  const std::string top_name = CardShortName(game.table.TopCard());
  std::string& hand = game.SeatAt(seat).Hand;
  if (!FirstHandEntry(hand, [&](std::string_view entry) { return entry == top_name; })) {
    return false;
  }
  // Set before the effect, which counts its victim from this seat.
  game.table.CurrentSeat = static_cast<std::uint8_t>(seat);
  PlayFromHand(game.table, hand, top_name);
  if (with_effect) ApplyCardEffect(game, top_name);
  return true;
}

}  // namespace kerblo
