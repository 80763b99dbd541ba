// The engine's events in the caller's words, and the door's clock told to it.
#include "table/game.h"

#include <string>

#include "cards/card.h"
#include "door/prompts.h"

namespace kerblo {

void DoorVoice::Tell(const TableEvent& event) {
  DoorConsole& con = door_.console;
  const std::string name(SeatName(event.seat));
  switch (event.kind) {
    case TableEvent::Kind::kDealt:
      con.DoorColor(PcColor::kLightCyan);
      con.DoorWriteLn(name + (event.seat == 1 ? " deal the cards." : " deals the cards."));
      break;
    case TableEvent::Kind::kShuffle:
      con.DoorColor(PcColor::kYellow);
      con.DoorWriteLn("This wizram 2000 shuffles the deck...");
      break;
    case TableEvent::Kind::kDeckRanOut:
      con.DoorColor(PcColor::kLightCyan);
      con.DoorWriteLn("Hit bottom of deck!");
      break;
    case TableEvent::Kind::kDiscardsReshuffled:
      // In the colour of the line before it.
      con.DoorWriteLn(name + " beat(s) on the wizram 2000.");
      break;
    case TableEvent::Kind::kDrawnAfterReshuffle:
      PauseForKey(door_);
      break;
    case TableEvent::Kind::kCardEffect:
      // Set for every card laid with its effect, whether or not it has one.
      con.DoorColor(PcColor::kLightCyan);
      if (ValueOf(event.card) == kValueTakeTwo) {
        con.DoorWriteLn(name + " played a Take 2!");
      } else if (ValueOf(event.card) == kValueSkip) {
        con.DoorWriteLn(name + " played a Skip!");
      } else if (event.card == kTakeFourWild) {
        con.DoorWriteLn(name + " played a Take 4 Wild Kerblo!");
      }
      break;
    case TableEvent::Kind::kSkipped:
      con.DoorWrite(name);
      con.DoorWrite(event.seat == 1 ? " were " : " was ");
      con.DoorWriteLn("skipped!");
      PauseForKey(door_);
      break;
    case TableEvent::Kind::kTookCards:
      con.DoorWriteLn(name + " had to take " + std::to_string(event.count) + " cards!");
      PauseForKey(door_);
      break;
  }
}

TimeOfDay DoorDayClock::Now() {
  const ClockTime time = clock_.Now();
  return {time.hour, time.minute, time.second, time.hundredth};
}

}  // namespace kerblo
