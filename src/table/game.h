// The context of one card game at the door: the card engine's context, told the
// time by the door's clock and heard through the door console with the caller's
// pause after each event, what the table shows besides the cards, the scores,
// and the caller's record the game's score goes into. Every operation of the
// table takes it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cards/card_game.h"
#include "door/door.h"
#include "records/player_record.h"
#include "records/visit_record.h"

namespace kerblo {

// The seats' names, by seat number 1 to 4 (entry 0 unused).
inline constexpr std::array<std::string_view, 5> SeatNames{"", "You", "Aunt Bertha", "Fast Eddie",
                                                           "Silent Sam"};
inline std::string_view SeatName(int seat) { return SeatNames[static_cast<std::size_t>(seat)]; }

// What the table shows besides the cards: each seat's count of cards as the
// last drawing of the table found it (a count of 0 ends the game), and the look
// of the caller's hand.
struct TableView {
  std::array<std::uint8_t, 5> CardCount{};  // by seat 1 to 4
  bool GraphicHand = false;
  bool WhiteCardFace = true;  // kept across the games of one visit
};

struct Scores {
  std::int32_t GameScore = 0;
  std::int32_t SeriesTotal = 0;  // kept across the games of one visit
};

// The engine's events at the door: each becomes the caller's lines in their
// colours through the door console, and an event the caller must read ends
// with the pause for a key.
class DoorVoice : public TableVoice {
 public:
  explicit DoorVoice(Door& door) : door_(door) {}
  void Tell(const TableEvent& event) override;

 private:
  Door& door_;
};

// The time of day the engine reseeds from, read from the door's clock.
class DoorDayClock : public DayClock {
 public:
  explicit DoorDayClock(Clock& clock) : clock_(clock) {}
  TimeOfDay Now() override;

 private:
  Clock& clock_;
};

// The voice and the clock are bases so that they exist before the engine's
// context refers to them.
struct Game : private DoorVoice, private DoorDayClock, CardGame {
  Game(Door& door_in, Table& table_in, Random& random_in, PlayerRecord& player_in)
      : DoorVoice(door_in),
        DoorDayClock(door_in.clock),
        CardGame{table_in, random_in, *this, *this},
        door(door_in),
        player(player_in) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Door& door;
  PlayerRecord& player;
  // Told the score of every game the caller wins, for the saves of the record
  // (null: nothing keeps it).
  VisitRecord* visit_record = nullptr;
  TableView view;
  Scores scores;

  DoorConsole& Console() { return door.console; }
  // The caller's results at the level being played.
  LevelStats& StatsOfLevel() {
    return player.Stats.at(static_cast<std::size_t>(LevelIndex(table.Level)));
  }
};

}  // namespace kerblo
