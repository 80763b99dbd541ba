// What happens at the table as the engine plays, told as events: the table at
// the door turns each into the caller's lines and pauses.
#pragma once

#include <cstdint>

#include "cards/table.h"

namespace kerblo {

struct TableEvent {
  enum class Kind : std::uint8_t {
    kDealt,                // seat dealt the hands
    kShuffle,              // the wizram 2000 shuffles a run of the deck
    kDeckRanOut,           // a draw found the draw pile empty
    kDiscardsReshuffled,   // seat, drawing, put the discards back under the draw pile
    kDrawnAfterReshuffle,  // seat took the first card of the reshuffled pile
    kCardEffect,           // seat laid card, whose effect (if it has one) follows
    kSkipped,              // seat was passed over by a Skip
    kTookCards,            // seat had to take count cards
  };
  Kind kind = Kind::kDealt;
  int seat = 0;  // 1 to 4, the seat the event is about
  Card card = 0;
  int count = 0;

  friend bool operator==(const TableEvent&, const TableEvent&) = default;
};

// Where the engine tells its events. It is told each one as it happens, in the
// middle of the play, and may take its time (the caller reads, presses a key).
class TableVoice {
 public:
  virtual ~TableVoice() = default;
  virtual void Tell(const TableEvent& event) = 0;
};

}  // namespace kerblo
