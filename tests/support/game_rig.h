// A card game on fakes: the door rig with a caller who answers every pause with
// a key, a fresh table, and helpers to read the caller's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/deck.h"
#include "support/door_rig.h"
#include "table/game.h"

namespace kerblo::testing {

struct GameRig : DoorRig {
  // ANSI off unless asked, so that the caller's bytes are plain lines; the local
  // screen is only its model, and the caller answers every pause.
  explicit GameRig(bool ansi = false)
      : DoorRig(DoorRigOptions{
            .screen = DoorRigOptions::Screen::kModelOnly, .ansi = ansi, .own_waiter = true}) {
    table.Level = Level::kChampionship;
  }

  // The lines sent since the last call, each without its "\n\r". A pause (its
  // "[Pause]" and the backspaces that take it back) shows as a line "[Pause]".
  std::vector<std::string> TakeLines() {
    std::string text = TakeSent();
    std::string erase_pause;
    for (int i = 0; i < 7; ++i) erase_pause += "\b \b";
    const std::string pause = "[Pause]" + erase_pause;
    for (std::size_t at = text.find(pause); at != std::string::npos; at = text.find(pause, at)) {
      text.replace(at, pause.size(), "[Pause]\n\r");
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\n\r"); at != std::string::npos;
         at = text.find("\n\r", start)) {
      lines.push_back(text.substr(start, at - start));
      start = at + 2;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }

  // Fills slots first.. with the cards of a hand-style text ("R5,GS,W,").
  void PutCards(int first, std::string_view cards);

  Table table;
  Random random;
  PlayerRecord player;
  Game game{door, table, random, player};
};

// A dealt table: the level, whose turn, the top card and the four hands; the
// draw pile is the fresh deck from slot 30 on.
void Deal(GameRig& rig, int level, int current, const char* top, std::vector<const char*> hands);

}  // namespace kerblo::testing
