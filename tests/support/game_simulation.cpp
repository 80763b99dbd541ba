// The simulated games and the checks made after every move.
#include "support/game_simulation.h"

#include <array>
#include <string_view>

#include "cards/card.h"
#include "cards/computer_player.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "cards/shuffle.h"
#include "door/prompts.h"
#include "support/door_rig.h"
#include "support/fakes.h"
#include "table/computer_turn.h"
#include "table/game.h"
#include "table/remarks.h"
#include "terminal/text_util.h"

namespace kerblo::testing {
namespace {

// A line that keeps nothing: it counts reshuffles from what is sent, and has a
// key for the caller only once a wait has begun, as a pause needs.
class SimLine : public Line {
 public:
  // The match is on the whole of one Send, so the message counts only when it is sent by itself in
  // a single call.
  void Send(std::string_view bytes) override {
    if (bytes == "Hit bottom of deck!") ++reshuffles;
  }
  // Each wait gives one key at most: reading it clears the flag, and a second read before the next
  // wait returns false with byte 0.
  bool ReadRemoteByte(std::uint8_t& byte) override {
    byte = key_waiting ? ' ' : 0;
    const bool had = key_waiting;
    key_waiting = false;
    return had;
  }
  bool ByteWaiting() override { return key_waiting; }
  bool CarrierPresent() override { return true; }

  bool key_waiting = false;
  long reshuffles = 0;
};

class SimWaiter : public Waiter {
 public:
  SimWaiter(FakeClock& clock, SimLine& line) : clock_(clock), line_(line) {}
  // Each wait lasts the 10 ms of a caller who answers at once.
  void WaitForInput(std::optional<ClockTime>) override {
    clock_.Advance(0.01);
    line_.key_waiting = true;
  }

 private:
  FakeClock& clock_;
  SimLine& line_;
};

// Counts how often each card occurs in a newly built deck, the reference that Check compares a
// table with. Slots run from 1, so slot 0 is left out.
std::array<int, 256> DeckComposition() {
  Table table;
  BuildDeck(table);
  std::array<int, 256> counts{};
  for (int slot = 1; slot <= kDeckSize; ++slot) ++counts[table.Deck[slot].card];
  return counts;
}

}  // namespace

// The base constructor fills in a default visit first, and the body here then replaces parts of
// it. game is declared after table, random and player because members are initialised in that
// order and it is built from them.
struct GameSimulation::Rig : BasicDoorRig<SimLine, NoKeyboard, SimWaiter> {
  // Plain text: the local screen model does least.
  Rig()
      : BasicDoorRig(DoorRigOptions{
            .screen = DoorRigOptions::Screen::kModelOnly, .ansi = false, .own_waiter = true}) {
    info.CallerName = "SIM PLAYER";
    info.DoorFileWritten = 0;
    info.SecondsLeft = 2000000000;  // the visit never runs out of time
    state.LauncherMode = true;      // and never out of patience
  }
  Table table;
  Random random;
  PlayerRecord player;
  Game game{door, table, random, player};
  std::array<int, 256> composition = DeckComposition();
};

// choices_ picks the moves and each game's starting time, apart from the rig's own Random. Of the
// caller's turns without a pounce, caller_draw_percent in a hundred are draws.
GameSimulation::GameSimulation(std::uint64_t seed, int caller_draw_percent)
    : rig_(std::make_unique<Rig>()), choices_(seed), caller_draw_percent_(caller_draw_percent) {}
// Defaulted here, where Rig is a complete type, as the unique_ptr needs in order to delete it.
GameSimulation::~GameSimulation() = default;

// The range checks come first because the later loops use these values as slot bounds. The first
// failure ends the check, and after names the move in the fault text.
bool GameSimulation::Check(const char* after) {
  const Table& t = rig_->table;
  // Keeps only the earliest fault, since later ones may just follow from it. The game number is
  // the count of games finished before this one.
  const auto fault = [&](const std::string& what) {
    if (stats_.first_fault.empty()) {
      stats_.first_fault = "game " + std::to_string(stats_.games) + " after " + after + ": " + what;
    }
    return false;
  };
  if (t.CurrentSeat < 1 || t.CurrentSeat > 4) return fault("CurrentSeat out of range");
  if (t.Direction != 1 && t.Direction != -1) return fault("Direction not +1 or -1");
  // NextDraw may reach kDeckSize + 1, which means that the draw pile is empty.
  if (t.TopIndex < 1 || t.TopIndex >= t.NextDraw || t.NextDraw > kDeckSize + 1) {
    return fault("TopIndex " + std::to_string(t.TopIndex) + " NextDraw " +
                 std::to_string(t.NextDraw));
  }
  std::array<int, 256> counts{};
  std::size_t in_hands = 0;
  for (int seat = 1; seat <= 4; ++seat) {
    // One pass over the text: each entry must be a card's own short name.
    const std::string& hand = t.Seats[seat].Hand;
    if (hand.size() > kMaxText) return fault("hand " + std::to_string(seat) + " too long");
    if (hand.size() > stats_.longest_hand) stats_.longest_hand = hand.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < hand.size(); ++i) {
      if (hand[i] != ',') continue;
      const std::string_view entry(hand.data() + start, i - start);
      const Card card = ParseCardName(entry);
      // A one-character entry must be W, and a two-character one must parse to a valid card other
      // than W0. An empty entry, as in "R5,,", fails both.
      const bool named = entry.size() == 1 ? entry[0] == 'W'
                                           : entry.size() == 2 && IsValidCard(card) &&
                                                 !(entry[0] == 'W' && entry[1] == '0');
      if (!named) return fault("hand " + std::to_string(seat) + " malformed: " + hand);
      ++counts[card];
      ++in_hands;
      start = i + 1;
    }
    // Text after the last comma is a fault: "R5,GS" leaves start at 3 with size 5. An empty hand
    // passes.
    if (start != hand.size()) return fault("hand " + std::to_string(seat) + " malformed: " + hand);
  }
  // Slots up to TopIndex are the played cards and those from NextDraw on the draw pile, so the
  // slots between must number the cards in hands. With TopIndex 1 and 28 cards held, NextDraw is
  // 30.
  if (t.TopIndex + in_hands != static_cast<std::size_t>(t.NextDraw - 1)) {
    return fault("TopIndex + cards in hands != NextDraw - 1");
  }
  // The slots between the two piles are skipped, as their cards were already counted from the
  // hands.
  for (int slot = 1; slot <= t.TopIndex; ++slot) ++counts[t.Deck[slot].card];
  for (int slot = t.NextDraw; slot <= kDeckSize; ++slot) ++counts[t.Deck[slot].card];
  // Comparing card by card catches one card doubled while another is lost, which the totals above
  // would miss.
  if (counts != rig_->composition) return fault("the 156 cards are not all accounted for");
  return true;
}

// Plays from the deal until a hand is empty, checking the table after each move. Returns false on
// a fault, at the move cap, or when a computer seat is not ready in time.
bool GameSimulation::PlayOneGame() {
  Rig& r = *rig_;
  Game& game = r.game;
  Table& table = r.table;
  // Gives 0 to n - 1, so n must be above 0.
  const auto pick = [&](int n) { return static_cast<int>(choices_() % static_cast<unsigned>(n)); };
  // The line's counter runs on across games, so this game's share is the difference taken at the
  // end.
  const long reshuffles_before = r.line.reshuffles;

  // The opening of a game, at a random time of day.
  r.clock.Set(pick(86400) + pick(1000) / 1000.0);
  table.Level = static_cast<Level>(1 + pick(4));
  const int delay = PlayDelay(table.Level);
  table.Direction = 1;
  BuildDeck(table);
  ShuffleDeck(game, 1, kDeckSize, 4);
  DealCards(game, 2);
  ReseedFromClock(game);
  table.CurrentSeat = static_cast<std::uint8_t>(1 + RandomBelow(game, 3));
  bool ok = Check("the deal");

  long moves = 0;
  // Returns the first seat with an empty hand, or 0 while all four still hold cards.
  const auto winner = [&] {
    for (int seat = 1; seat <= 4; ++seat) {
      if (HandEntryCount(table.Seats[seat].Hand) == 0) return seat;
    }
    return 0;
  };
  while (ok && winner() == 0) {
    // The table is drawn again from the top of the screen after every move, so
    // the local screen never has to scroll.
    r.screen.GotoXY(1, 1);
    if (moves == kMoveCap) {
      ++stats_.unfinished;
      stats_.first_fault = "game " + std::to_string(stats_.games) + " never ended";
      ok = false;
      break;
    }
    ++moves;
    // If neither index has moved after ComputerTurn, the turn counts as empty.
    const std::uint16_t top_before = table.TopIndex;
    const std::uint16_t next_before = table.NextDraw;
    if (table.CurrentSeat == 1) {
      // The caller's turn: the wait polls at new clock readings, each a chance
      // to be pounced on once the delay has passed.
      bool pounced = false;
      // Up to seven polls, 55 ms apart; the first pounce ends them and takes the place of the
      // caller's own action.
      for (int poll = pick(8); poll > 0 && !pounced; --poll) {
        r.clock.Advance(0.055);
        const int seat = PouncingSeat(game, pick(delay + 3));
        if (seat != 0) Pounce(game, seat);
        pounced = seat != 0;
      }
      if (pounced) {
        ++stats_.pounces;
        ok = Check("a pounce");
        continue;
      }
      // With caller_draw_percent_ at 30, 0-9 tries a stack, 10-39 draws and 40-99 plays a turn
      // through the computer's routine.
      const int action = pick(100);
      if (action < 10) {
        stats_.stacks += PlayIdenticalCard(game, 1, false);
        ok = Check("a stack");
      } else if (action < 10 + caller_draw_percent_) {
        ++stats_.caller_draws;
        stats_.refused_draws += !DrawCard(game, table.Seats[1].Hand);
        SayDrawTaunt(game);
        PauseForKey(game.door);
        ok = Check("the caller's draw");
      } else {
        ComputerTurn(game, false);
        stats_.empty_turns += table.TopIndex == top_before && table.NextDraw == next_before;
        ok = Check("the caller's play");
      }
    } else {
      // In one computer turn out of eight, the caller tries to match out of turn first. If that
      // fails, the seat keeps its turn for a later pass, and the try still counts as a move.
      if (pick(8) == 0) {
        const int seat = table.CurrentSeat;
        if (PlayIdenticalCard(game, 1, true)) {
          ++stats_.matches;
          AdvanceTurn(table);
        }
        // AdvanceTurn runs only after a successful match, so an unchanged seat marks a failed one.
        ok = Check(seat == table.CurrentSeat ? "a failed match" : "a match");
        continue;
      }
      r.clock.Advance(0.055);
      // One more than the delay is passed, so a seat that is still not ready is a fault.
      if (!ComputerSeatReady(game, delay + 1)) {
        stats_.first_fault = "a computer seat not ready after its delay";
        ok = false;
        break;
      }
      ComputerTurn(game, true);
      stats_.empty_turns += table.TopIndex == top_before && table.NextDraw == next_before;
      ok = Check("a computer turn");
    }
  }
  // A game stopped by a fault or the cap is counted here too, with the moves it made.
  ++stats_.games;
  stats_.moves += moves;
  if (moves > stats_.longest_game) stats_.longest_game = moves;
  stats_.reshuffles += r.line.reshuffles - reshuffles_before;
  return ok;
}

}  // namespace kerblo::testing
