// Building, dealing and drawing.
#include "cards/deck.h"

#include <algorithm>
#include <cassert>

#include "cards/card.h"
#include "cards/hand.h"
#include "cards/shuffle.h"

namespace kerblo {
namespace {

void AppendCard(std::string& hand, Card card) {
  hand += CardShortName(card);
  hand += ',';
}

}  // namespace

void BuildDeck(Table& table) {
  std::size_t slot = 1;
  const auto put = [&](Card card) { table.Deck[slot++].card = card; };
  const auto run_of_twelve = [&](Card color) {
    for (int value = 1; value <= 12; ++value) put(static_cast<Card>(color + value));
  };
  for (const Card color : {kColorRen, kColorBuque, kColorYoren, kColorGani}) {
    put(color);  // its 0
    run_of_twelve(color);
    run_of_twelve(color);
  }
  for (int i = 0; i < 4; ++i) put(kWildCard);
  for (int i = 0; i < 4; ++i) put(kTakeFourWild);
  for (const Card color : {kColorRen, kColorBuque, kColorYoren, kColorGani}) run_of_twelve(color);
  assert(slot == kDeckSize + 1);
}

void DealCards(CardGame& game, int dealer) {
  Table& table = game.table;
  game.Tell(TableEvent::Kind::kDealt, dealer);
  for (int seat = 1; seat <= 4; ++seat) game.SeatAt(seat).Hand.clear();
  for (int seat = 1; seat <= 4; ++seat) {
    for (int i = 1; i <= 7; ++i) {
      AppendCard(
          game.SeatAt(seat).Hand,
          table.Deck[static_cast<std::size_t>(seat - 1) * 7 + static_cast<std::size_t>(i)].card);
    }
  }
  table.Deck[1] = table.Deck[29];
  table.TopIndex = 1;
  table.NextDraw = 30;
}

bool DrawCard(CardGame& game, std::string& hand) {
  Table& table = game.table;
  // A full hand takes nothing, whether or not the draw pile holds cards, so a
  // hand text never outgrows 255 characters (249 plus "W4," at the most).
  if (hand.size() >= kHandDrawLimit) return false;
  if (table.NextDraw <= kDeckSize) {
    AppendCard(hand, table.Deck[table.NextDraw].card);
    ++table.NextDraw;
    return true;
  }
  // Every card but the top card is in a hand: there is nothing to reshuffle.
  if (table.TopIndex <= 1) return false;
  game.Tell(TableEvent::Kind::kDeckRanOut, table.CurrentSeat);
  ReshuffleDiscards(game);
  AppendCard(hand, table.Deck[table.NextDraw].card);
  ++table.NextDraw;
  game.Tell(TableEvent::Kind::kDrawnAfterReshuffle, table.CurrentSeat);
  return true;
}

void ReshuffleDiscards(CardGame& game) {
  Table& table = game.table;
  auto& deck = table.Deck;
  const DeckEntry top = deck[table.TopIndex];
  const int moved = table.TopIndex - 1;
  // The discards go just under the draw pile (which is empty whenever a draw
  // calls this), highest slot first: the runs may overlap.
  const int new_next = table.NextDraw - moved;
  std::copy_backward(deck.begin() + 1, deck.begin() + table.TopIndex,
                     deck.begin() + table.NextDraw);
  table.TopIndex = 1;
  table.NextDraw = static_cast<std::uint16_t>(new_next);
  deck[1] = top;
  game.Tell(TableEvent::Kind::kDiscardsReshuffled, table.CurrentSeat);
  ReseedFromClock(game);
  ShuffleDeck(game, table.NextDraw, kDeckSize, 4);
}

}  // namespace kerblo
