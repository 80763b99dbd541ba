// The computer players' one strategy.
#include "cards/computer_player.h"

#include <array>
#include <cassert>
#include <string>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/remarks.h"
#include "cards/rules.h"
#include "shell/prompts.h"

namespace kerblo {

int PlayDelay(std::uint8_t level) {
  constexpr std::array<int, 5> kDelays{0, 0, 1, 5, 10};
  assert(level >= 1 && level <= 4);
  return level < kDelays.size() ? kDelays[level] : 0;
}

bool ComputerPlay(Game& game) {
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

void ComputerTurn(Game& game, bool announce) {
  if (announce) game.Console().DoorWriteLn("[" + game.Current().Name + " plays]");
  PlayIdenticalCard(game, game.table.CurrentSeat, false);
  ComputerPlay(game);
  AdvanceTurn(game.table);
}

bool ComputerSeatReady(Game& game, std::int32_t elapsed_seconds) {
  ReseedFromClock(game);
  return elapsed_seconds > PlayDelay(game.table.Level);
}

bool PounceTest(Game& game, std::int32_t elapsed_seconds) {
  if (game.table.CurrentSeat != 1) return false;
  ReseedFromClock(game);
  const int seat = 2 + RandomBelow(game, 3);
  if (elapsed_seconds <= PlayDelay(game.table.Level)) return false;
  if (RandomBelow(game, 15) != 2) return false;
  if (!PlayIdenticalCard(game, seat, true)) return false;
  SayQuote(game.Console(), "Pounced on you!", "screamed " + game.SeatAt(seat).Name + ".");
  PauseForKey(game.door);
  // The pouncing seat's own step, made after its card's effect, so the victim
  // of a Skip or a Take card is passed over.
  AdvanceTurn(game.table);
  return true;
}

}  // namespace kerblo
