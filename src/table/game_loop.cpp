// PlayGame: the opening, the wait at the table and the caller's commands.
#include "table/game_loop.h"

#include <string>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "cards/shuffle.h"
#include "door/prompts.h"
#include "door/watchdog.h"
#include "table/computer_turn.h"
#include "table/remarks.h"
#include "table/scoring.h"
#include "table/table_display.h"

namespace kerblo {
namespace {

// Plays one card game with the caller, from the choice of level to the score. PlayGame enters
// PlayTable only if OpenGame has dealt and the caller is still there. PlayTable then repeats one
// cycle: draw the table if something changed, look for a winner, wait, and carry out what came
// due, be it a pounce, a computer seat's turn or a key given to TableCommand. The steps share
// their state through Game, and door.state.LeaveNow, tested after the waits, ends the game early.
struct LevelChoice {
  PcColor color;
  const char* item;
  const char* answer;
};
// Indexed by the level's number, so entry 0 only fills the place. AskLevel prints the items and
// OpenGame the answer.
constexpr LevelChoice kLevels[5] = {
    {PcColor::kBlack, "", ""},
    {PcColor::kLightBlue, "   1:Insane", "Insane, of course."},
    {PcColor::kLightRed, "   2:Championship", "Championship for me."},
    {PcColor::kYellow, "   3:Intermediate", "Intermediate, I think..."},
    {PcColor::kLightGreen, "   4:Novice", "Kerblo Novice."},
};

// Asks for the level; kNone when the caller must leave before choosing.
Level AskLevel(Game& game) {
  DoorConsole& con = game.Console();
  SayQuote(con, "So, what level do you want to play today?", "asks Fast Eddie.");
  con.DoorNewLine();
  for (int level = 1; level <= 4; ++level) {
    con.DoorColor(kLevels[level].color);
    con.DoorWriteLn(kLevels[level].item);
  }
  con.DoorNewLine();
  con.DoorColor(PcColor::kCyan);
  con.DoorWrite("Your choice? ");
  for (;;) {
    const std::uint8_t key = WaitForKey(game.door);
    // Tested before the key, since the wait also ends when the caller must leave. Other keys are
    // passed over without a word and the question stands.
    if (game.door.state.LeaveNow) return Level::kNone;
    if (key >= '1' && key <= '4') return LevelAt(key - '0');
  }
}

// Everything up to the pause after the deal. False when the game ends there
// (the caller must leave); a game left during that pause is not counted.
bool OpenGame(Game& game) {
  DoorConsole& con = game.Console();
  Table& table = game.table;
  DoorState& state = game.door.state;
  // Only this game's score starts again; SeriesTotal runs on through the visit.
  game.scores.GameScore = 0;
  table.Direction = 1;
  con.DoorNewLine();
  con.DoorNewLine();
  con.DoorClearScreen();
  BuildDeck(table);

  const Level level = AskLevel(game);
  if (level == Level::kNone) return false;
  con.DoorColor(kLevels[LevelIndex(level)].color);
  con.DoorWriteLn(kLevels[LevelIndex(level)].answer);
  // Must be set before StatsOfLevel below, which picks the caller's results by table.Level.
  table.Level = level;

  // Without ANSI the question is not asked and the hand stays text.
  game.view.GraphicHand = false;
  if (con.AnsiEnabled()) {
    con.DoorColor(PcColor::kLightCyan);
    con.DoorWrite("Do you want your hand displayed graphicaly? ");
    game.view.GraphicHand = AskYesNo(game.door);
  }
  LevelStats& stats = game.StatsOfLevel();
  // Counted before the deal and taken back below if the caller leaves during the pause. AskLevel's
  // early return comes before this, so it has nothing to undo.
  ++stats.Games;

  SayQuote(con, "Well it's about time you made up your mind", "comments Aunt Bertha.");
  SayQuote(con, "Shut up Bertha and deal the cards", "grumbles Fast Eddie.");
  con.DoorWriteLn("Aunt Bertha plugs in the wizram 2000.");
  ShuffleDeck(game, 1, kDeckSize, 4);
  DealCards(game, 2);  // Aunt Bertha deals
  ReseedFromClock(game);
  // RandomBelow(game, 3) gives 0 to 2, so the opening seat is 1, 2 or 3.
  table.CurrentSeat = static_cast<std::uint8_t>(1 + RandomBelow(game, 3));
  PauseForKey(game.door);
  if (state.LeaveNow) {
    --stats.Games;
    return false;
  }
  return true;
}

void PlayCommand(Game& game) {
  DoorConsole& con = game.Console();
  Seat& you = game.SeatAt(1);
  con.DoorWriteLn("Play");
  con.DoorWrite("Which card: ");
  const std::string text = ReadLine(game.door, 2, false);
  if (game.door.state.LeaveNow) return;
  const Card card = ParseCardName(text);
  // The tests go from the card's name to the table to the hand, and the first that fails picks the
  // remark: a real card that neither fits nor is held is refused as not playable. A refusal does
  // not advance the turn, so the caller may try again.
  if (!IsValidCard(card)) {
    SayPlayRefusal(game, PlayRefusal::kMadeUpCard);
  } else if (!CanPlayOnTop(game.table, card)) {
    SayPlayRefusal(game, PlayRefusal::kNotPlayable);
  } else if (!HandHasCard(you.Hand, text)) {
    SayPlayRefusal(game, PlayRefusal::kNotInHand);
  } else {
    // The order matters: the card leaves the hand, its effect is applied, and only then does the
    // turn advance, so that the seat hit by a Skip or a Take card is passed over.
    PlayFromHand(game.table, you.Hand, text);
    ApplyCardEffect(game, text);
    AdvanceTurn(game.table);
    return;
  }
  PauseForKey(game.door);
}

void ShowCommandHelp(Game& game) {
  DoorConsole& con = game.Console();
  con.DoorWriteLn("Help");
  con.DoorWriteLn("      S:Stack      P:Play      D:Draw      Q:Quit");
  con.DoorWriteLn("      M:Match      *:ANSI      R:Redraw Screen");
  con.DoorWriteLn("<space>:Next Turn  @:Graphic Cards (ANSI only)");
  // Names the look that A would switch to, not the present one: with the white face on, it offers
  // Variant 2.
  con.DoorWriteLn(game.view.WhiteCardFace
                      ? "      A:Alter Card Apearance - Variant 2 (Graphic Card only) "
                      : "      A:Alter Card Apearance - Variant 1 (Graphic Card only) ");
  PauseForKey(game.door);
}

void ToggleAnsiCommand(Game& game) {
  DoorConsole& con = game.Console();
  LocalScreen& screen = con.Screen();
  con.DoorToggleAnsi();
  // Read after the toggle, so this is the new state. The hand's look follows it below, overriding
  // an earlier choice made with @.
  const bool ansi = con.AnsiEnabled();
  con.DoorColor(PcColor::kCyan);
  screen.SetTextColor(15);
  screen.SetTextBackground(0);
  con.DoorWrite("Ansi Toggled to ");
  con.DoorColor(PcColor::kYellow);
  con.DoorWriteLn(ansi ? "ON." : "OFF.");
  game.view.GraphicHand = ansi;
  PauseForKey(game.door);
  // The status line kept the direct console to rows 1 to 23; the console device
  // draws the whole screen again.
  if (ansi) screen.SetWindow(1, 1, 80, 25);
}

}  // namespace

CommandResult TableCommand(Game& game, std::uint8_t key) {
  DoorConsole& con = game.Console();
  Table& table = game.table;
  // Taken once, before a command can move the turn. P, D and S need the caller's turn, M and the
  // space bar another seat's; at the wrong time they break out before asking for a redraw.
  const bool callers_turn = table.CurrentSeat == 1;
  CommandResult result;
  con.DoorColor(PcColor::kWhite);
  switch (key) {
    case 'P':
      if (!callers_turn) break;
      result.redraw = true;
      PlayCommand(game);
      break;
    case 'D':
      if (!callers_turn) break;
      result.redraw = true;
      con.DoorWriteLn("Draw Card");
      // No AdvanceTurn follows, unlike after a play, so the caller can still play the card just
      // drawn.
      DrawCard(game, game.SeatAt(1).Hand);
      SayDrawTaunt(game);
      PauseForKey(game.door);
      break;
    case 'S':
      // The test itself lays the card: PlayIdenticalCard runs only on the caller's turn and gives
      // false when there is no copy to lay. The copy has no effect and the turn is not advanced.
      if (!callers_turn || !PlayIdenticalCard(game, 1, false)) break;
      con.DoorWriteLn("Stack!");
      result.redraw = true;
      PauseForKey(game.door);
      break;
    case 'M': {
      if (callers_turn) break;
      // Remembered first, because the card's effect may change CurrentSeat before the line that
      // names the victim.
      const int victim = table.CurrentSeat;
      if (!PlayIdenticalCard(game, 1, true)) break;
      con.DoorWriteLn("Match");
      con.DoorWriteLn(std::string(SeatName(victim)) + " screams in agony!");
      AdvanceTurn(table);
      result.redraw = true;
      PauseForKey(game.door);
      break;
    }
    case ' ':
      if (callers_turn) break;
      // Plays the seat's turn at once instead of waiting out the level's delay, and without the
      // announcement.
      ComputerTurn(game, false);
      result.redraw = true;
      break;
    case 'Q':
      con.DoorWriteLn("Quit");
      SayQuote(con, "Are you sure", "asks Aunt Bertha.");
      SayQuote(con, "We'll be having garlic chicken in a while...", "Aunt Bertha finishes.");
      con.DoorWrite("Quit? ");
      result.redraw = true;
      // A yes ends PlayTable's loop, after which the game counts as lost unless some hand is
      // empty.
      result.quit = AskYesNo(game.door);
      break;
    case 'R':
      result.redraw = result.full = true;
      break;
    case '?':
      result.redraw = true;
      ShowCommandHelp(game);
      break;
    case '@':
      result.redraw = result.full = true;
      if (con.AnsiEnabled()) {
        // The message comes before the flip, so it describes the look about to be chosen. A does
        // the same with the card's face.
        con.DoorWriteLn(game.view.GraphicHand ? "Your hand will now be displayed as text."
                                              : "Your hand will now be displayed in graphics.");
        game.view.GraphicHand = !game.view.GraphicHand;
      } else {
        con.DoorWriteLn("You must be in ANSI mode first.");
      }
      PauseForKey(game.door);
      break;
    case 'A':
      con.DoorWriteLn("Alter Card Apearance");
      con.DoorColor(PcColor::kYellow);
      result.redraw = result.full = true;
      if (game.view.GraphicHand) {
        con.DoorWriteLn(game.view.WhiteCardFace ? "Graphic Card Variant 2 selected."
                                                : "Graphic Card Variant 1 selected.");
        game.view.WhiteCardFace = !game.view.WhiteCardFace;
      } else {
        con.DoorWriteLn("Alter Card Apearance must be selected from Graphic Cards mode.");
      }
      PauseForKey(game.door);
      break;
    case '*':
      result.redraw = result.full = true;
      ToggleAnsiCommand(game);
      break;
    default:
      break;  // no command: nothing happens and the table stays as it is
  }
  return result;
}

void PlayGame(Game& game) {
  if (OpenGame(game)) PlayTable(game);
}

void PlayTable(Game& game) {
  DoorState& state = game.door.state;
  Table& table = game.table;
  bool redraw = true;
  bool full = true;
  bool quit = false;
  while (!quit && !state.LeaveNow) {
    if (redraw) {
      DrawTable(game, full);
      // Has to follow DrawTable, which fills in the card counts that WinningSeat reads from the
      // view.
      if (const int winner = WinningSeat(game.view)) {
        ScoreWin(game, winner);
        return;
      }
      ShowPrompt(game);
      full = false;
    }
    redraw = false;

    // The wait ends when a key waits, the caller must leave, the computer seat
    // whose turn it is is ready, or a computer seat pounces on the caller; what
    // came due is carried out here.
    ComputerTurnRule turn(game);
    PounceRule pounce(game);
    // Both rules are made anew on each pass, so ready and seat carry nothing over from the last
    // one. The cast gives the two branches a common pointer type. Only the rule waited on can come
    // due; the other keeps its false or 0.
    WaitForEvent(game.door, table.CurrentSeat == 1 ? static_cast<WaitRule*>(&pounce) : &turn);
    if (pounce.seat != 0) {
      Pounce(game, pounce.seat);
      redraw = true;
      // Back to the drawing without taking a key, since the table the caller was looking at has
      // changed.
      continue;
    }
    const std::uint8_t key = TakeKey(game.door);
    if (state.LeaveNow) break;
    // A ready computer seat goes before the caller's key: one taken on the same pass is dropped,
    // not run against a turn that has moved on.
    if (turn.ready) {
      ComputerTurn(game, true);
      redraw = true;
    } else if (key != 0) {
      const CommandResult result = TableCommand(game, key);
      redraw = redraw || result.redraw;
      // Gathered with or, so a request for a full drawing stands until DrawTable has used it.
      full = full || result.full;
      quit = result.quit;
    }
  }

  if (state.SysopAbort) return;  // the sysop threw the caller out: nothing is scored
  // A seat that laid its last card just before the caller had to leave has
  // still won, though the table was not drawn again to show it.
  for (int seat = 1; seat <= 4; ++seat) {
    // Counts the hand itself, as view.CardCount is only as fresh as the last drawing.
    if (HandEntryCount(game.SeatAt(seat).Hand) == 0) {
      ScoreWin(game, seat);
      return;
    }
  }
  // Reached by quitting or by having to leave while every seat still holds cards; both count as a
  // loss.
  ScoreLoss(game);
}

}  // namespace kerblo
