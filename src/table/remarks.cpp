// The computer players' remarks.
#include "table/remarks.h"

#include <string>

namespace kerblo {

// The comma and the blank after the closing quote mark are added here, so neither argument needs
// its own. Everything from that comma on is one write in light cyan.
void SayQuote(DoorConsole& console, std::string_view text, std::string_view attribution) {
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite("\"");
  console.DoorColor(PcColor::kCyan);
  console.DoorWrite(text);
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWriteLn(",\" " + std::string(attribution));
}

namespace {

// A draw of 0 to 2 plus 2 gives seats 2 to 4, so seat 1, the caller, never speaks.
std::string_view RandomSpeaker(Game& game) { return SeatName(2 + RandomBelow(game, 3)); }

}  // namespace

void SayDrawTaunt(Game& game) {
  // The taunt is drawn before its speaker.
  const std::string_view taunt = DrawTaunts[static_cast<std::size_t>(RandomBelow(game, 8))];
  const std::string_view speaker = RandomSpeaker(game);
  SayQuote(game.Console(), taunt, " says " + std::string(speaker) + ".");
}

void SayPlayRefusal(Game& game, PlayRefusal refusal) {
  const std::string speaker(RandomSpeaker(game));
  // There is no default: a new PlayRefusal value without a case here would print nothing.
  switch (refusal) {
    case PlayRefusal::kMadeUpCard:
      SayQuote(game.Console(), "Making up cards are we?", "asks " + speaker + ".");
      break;
    case PlayRefusal::kNotPlayable:
      SayQuote(game.Console(), "That isn't a playable card!", "yells " + speaker + ".");
      break;
    case PlayRefusal::kNotInHand:
      SayQuote(game.Console(), "You don't have that card!", "screems " + speaker + ".");
      break;
  }
}

}  // namespace kerblo
