// A scripted player of kerblo for the program tests: it reads the table off a
// screen that the door draws on (the local console or a caller's line), lays the
// first playable card or draws, hurries the computer players with the space bar
// and answers the game's questions. Several players can play at once, each on
// its own door, from the test's one thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace kerblo::testing {

// The colour letter and value of a card as its short name writes them ("RS" is R
// and S; the Wild Kerblo W and 0, the Take 4 Wild Kerblo W and 4).
struct Face {
  char color;
  char value;
};
// The face of a card by its long name on the table ("Ren Skip"), if it is one.
std::optional<Face> FaceOfLongName(const std::string& name);

// What a player reads off an ANSI table: its turn, the top card and its hand.
struct TableView {
  bool my_turn = false;
  std::optional<Face> top;
  std::vector<std::string> hand;  // short names, in the order shown
};
// Reads the table as drawn with ANSI on; the hand as text or as graphic cards.
TableView ReadTable(const VtermScreen& screen, bool graphic_hand);

// The first card of the hand that may be laid on the top card.
std::optional<std::string> PlayableCard(const TableView& view);

// The points a hand counts for at the end of a game: W 3, W4 4, a Skip, Back-Up
// or Take 2 2, any other card 1.
std::int32_t HandPoints(const std::vector<std::string>& hand);

// The output with escape sequences taken out, from its last few hundred bytes:
// what a reader of it sees written last, whatever colours came after.
std::string PlainTail(const std::string& out, std::size_t length = 120);

// The number behind text in out after offset ("Your score this game is -1,234"
// gives -1234); nullopt when text is not there.
std::optional<std::int32_t> NumberAfter(const std::string& out, const std::string& text,
                                        std::size_t offset = 0);

class Dialogue;

class ScriptedPlayer {
 public:
  struct Options {
    char level = '1';           // the key typed at "Your choice? "
    bool graphic_hand = false;  // the answer to the graphic hand question
    // Stop, without acting, at this turn of the caller's own at the table
    // (counted from 1 in each game); 0 plays the game to its end.
    int stop_at_own_turn = 0;
  };

  // Plays on door, whose Screen() shows the table and whose Type() sends keys.
  ScriptedPlayer(PtyEndpoint& door, Options options);

  // Types P at the main menu (which the door must be showing) and plays from there.
  void StartGame();

  enum class Progress {
    kPlaying,
    kStopped,  // at the turn named by stop_at_own_turn; nothing typed
    // The score lines came and the door waits at the pause after them, or has
    // gone on past it to the main menu (PauseAnswered).
    kGameOver,
  };
  // One look at the door: once it has fallen quiet at a question, answers it.
  Progress Poll();
  Progress ProgressSoFar() const { return progress_; }

  // Whether the pause after the score lines has been answered already: by the
  // space that hurried the last computer player, which was still on its way
  // when that player's own delay ran out and it laid its last card. The door
  // then throws the key away only when it came before the pause.
  bool PauseAnswered() const { return pause_answered_; }
  // After the game: answers the pause after the score lines (unless that is
  // done), so that talk next waits for the main menu.
  void LeaveGameOver(Dialogue& talk);

  // The game's results once it is over, read from what the door wrote.
  std::optional<std::int32_t> GameScore() const;
  bool CallerWon(const std::string& caller_name) const;
  const VtermScreen& Screen() const { return door_.Screen(); }
  const std::string& Output() const { return door_.Output(); }
  // The table as last read at the caller's turn.
  const TableView& LastTable() const { return last_table_; }

  int CardsLaid() const { return cards_laid_; }
  int CardsDrawn() const { return cards_drawn_; }
  int Steps() const { return steps_; }

 private:
  PtyEndpoint& door_;
  Options options_;
  Progress progress_ = Progress::kPlaying;
  std::size_t game_start_ = 0;  // where the game's output begins
  std::size_t acted_at_ = 0;    // how much output there was when the player last typed
  bool replied_ = false;        // text, not only escape sequences, has come since then
  std::size_t seen_ = 0;
  std::chrono::steady_clock::time_point changed_at_;
  std::string last_choice_;
  TableView last_table_;
  bool pause_answered_ = false;
  int own_turns_ = 0;
  int cards_laid_ = 0;
  int cards_drawn_ = 0;
  int steps_ = 0;
};

// Polls every player until each has finished its game or stopped, failing when
// one of them finds no question to answer for stall_timeout or when the whole
// does not end by the deadline. On failure the message holds the screen.
::testing::AssertionResult PlayUntilDone(
    const std::vector<ScriptedPlayer*>& players, std::chrono::milliseconds timeout,
    std::chrono::milliseconds stall_timeout = std::chrono::milliseconds(5000));

// Starts player's game at the main menu and plays it to its end within
// timeout; score is then the score the door showed.
::testing::AssertionResult PlayWholeGame(ScriptedPlayer& player, std::int32_t& score,
                                         std::chrono::milliseconds timeout);

}  // namespace kerblo::testing
