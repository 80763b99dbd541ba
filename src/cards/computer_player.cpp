// The computer players' one strategy: the first card in hand order that may be laid.
#include "cards/computer_player.h"

#include <array>
#include <cassert>
#include <string>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"

namespace kerblo {

int PlayDelay(Level level) {
  constexpr std::array<int, 5> kDelays{0, 0, 1, 5, 10};
  assert(level >= Level::kInsane && level <= Level::kNovice);
  const auto index = static_cast<std::size_t>(LevelIndex(level));
  return index < kDelays.size() ? kDelays[index] : 0;
}

bool ComputerPlay(CardGame& game) {
  std::string& hand = game.Current().Hand;
  const auto playable = [&](std::string_view entry) {
    return CanPlayOnTop(game.table, ParseCardName(entry));
  };
  std::optional<std::string_view> entry = FirstHandEntry(hand, playable);
  while (!entry) {
    if (!DrawCard(game, hand)) return false;
    entry = FirstHandEntry(hand, playable);
  }
  const std::string name(*entry);  // the hand changes under the view
  PlayFromHand(game.table, hand, name);
  ApplyCardEffect(game, name);
  return true;
}

}  // namespace kerblo
