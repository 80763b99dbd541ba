// The context of one card game at the door: the card engine's context, spoken
// through the door console with the caller's pause after each event, and the
// caller's record the game's score goes into. Every operation of the table takes it.
#pragma once

#include "cards/card_game.h"
#include "door/door.h"
#include "records/player_record.h"

namespace kerblo {

// The engine's voice at the door: its lines go to the caller through the door
// console, and each event waits for the caller's key.
class DoorVoice : public TableVoice {
 public:
  explicit DoorVoice(Door& door) : door_(door) {}
  void Color(PcColor color) override { door_.console.DoorColor(color); }
  void Write(std::string_view text) override { door_.console.DoorWrite(text); }
  void WriteLn(std::string_view text) override { door_.console.DoorWriteLn(text); }
  void Pause() override;

 private:
  Door& door_;
};

// The voice is a base so that it exists before the engine's context refers to it.
struct Game : private DoorVoice, CardGame {
  Game(Door& door_in, Table& table_in, Random& random_in, PlayerRecord& player_in)
      : DoorVoice(door_in),
        CardGame{table_in, random_in, door_in.clock, *this},
        door(door_in),
        player(player_in) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Door& door;
  PlayerRecord& player;

  DoorConsole& Console() { return door.console; }
  // The caller's results at the level being played.
  LevelStats& StatsOfLevel() {
    return player.Stats.at(static_cast<std::size_t>(LevelIndex(table.Level)));
  }
};

}  // namespace kerblo
