// A card game on fakes: a door whose caller answers every pause with a key, a
// fresh table with the seats named, and helpers to read the caller's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/deck.h"
#include "table/game.h"
#include "support/fakes.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"

namespace kerblo::testing {

// Moves the fake clock on every wait and, when armed, has the caller type a key
// then: type-ahead is thrown away by a pause, so a key must come while it waits.
class AnsweringWaiter : public Waiter {
 public:
  AnsweringWaiter(FakeClock& clock, FakeLine& line) : clock_(clock), line_(line) {}
  void WaitForInput(std::optional<ClockTime> deadline) override {
    clock_.WaitForInput(deadline);
    if (answer) line_.Type(" ");
  }
  bool EndRequested() override { return clock_.EndRequested(); }
  bool answer = true;

 private:
  FakeClock& clock_;
  FakeLine& line_;
};

struct GameRig {
  // ANSI off unless asked, so that the caller's bytes are plain lines.
  explicit GameRig(bool ansi = false) {
    info.CallerName = "JOHN SMITH";
    info.SecondsLeft = 3600;
    info.MinutesLeft = 60;
    info.DoorFileTime = 12 * 3600;
    clock.Set(12 * 3600 + 0.5);
    console.AttachLine(&line);
    if (!ansi) console.DoorToggleAnsi();
    for (int seat = 1; seat <= 4; ++seat) table.Seats[seat].Name = SeatNames[seat];
    table.Level = Level::kChampionship;
  }

  // The bytes sent to the caller since the last call.
  std::string TakeSent() {
    std::string out;
    out.swap(line.sent);
    return out;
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

  FakeClock clock;
  FakeLine line;
  FakeKeyboard keyboard;
  LocalScreen screen{nullptr, false};
  DoorConsole console{screen, keyboard};
  AnsweringWaiter waiter{clock, line};
  DoorInfo info;
  DoorState state;
  Door door{console, clock, waiter, info, state};
  Table table;
  Random random;
  PlayerRecord player;
  Game game{door, table, random, player};
};

// A dealt table: the level, whose turn, the top card and the four hands; the
// draw pile is the fresh deck from slot 30 on.
void Deal(GameRig& rig, int level, int current, const char* top, std::vector<const char*> hands);

}  // namespace kerblo::testing
