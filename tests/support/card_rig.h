// The card engine on its own, with nothing of the door: a table, a generator, a
// time of day that stands still until a test moves it, and a voice that keeps
// every event it is told.
#pragma once

#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/card.h"
#include "cards/card_game.h"
#include "cards/hand.h"

namespace kerblo::testing {

struct CardRig : TableVoice, DayClock {
  CardRig() { table.Level = Level::kChampionship; }
  CardRig(const CardRig&) = delete;
  CardRig& operator=(const CardRig&) = delete;

  void Tell(const TableEvent& event) override { events.push_back(event); }
  TimeOfDay Now() override { return time; }

  // The events told since the last call.
  std::vector<TableEvent> TakeEvents() { return std::exchange(events, {}); }

  // Fills slots first.. with the cards of a hand-style text ("R5,GS,W,").
  void PutCards(int first, std::string_view cards) {
    int slot = first;
    for (const std::string_view entry : HandEntries(cards)) {
      table.Deck[static_cast<std::size_t>(slot++)].card = ParseCardName(entry);
    }
  }

  Table table;
  Random random;
  TimeOfDay time{12, 0, 0, 50};
  std::vector<TableEvent> events;
  CardGame game{table, random, *this, *this};
};

// Short spellings of the events a test expects.
inline TableEvent Event(TableEvent::Kind kind, int seat, Card card = 0, int count = 0) {
  return TableEvent{kind, seat, card, count};
}

}  // namespace kerblo::testing

namespace kerblo {

// How an event reads in a failed expectation.
inline void PrintTo(const TableEvent& event, std::ostream* out) {
  *out << "{kind " << static_cast<int>(event.kind) << ", seat " << event.seat << ", card 0x"
       << std::hex << static_cast<int>(event.card) << std::dec << ", count " << event.count << "}";
}

}  // namespace kerblo
