// Whole games on the fake line and clock: a scripted caller answers the table's
// prompts, and the lines sent, the table and the caller's record are checked.
#include "table/game_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "support/game_rig.h"

namespace kerblo {
namespace {

using testing::GameRig;

// One thing the caller does: once the door has sent `after` (past what the last
// step saw), type `keys`, or `act`.
struct Step {
  // The default action lets a step be written as a pair in braces, such as {kPrompt, "q"}. Empty
  // keys type nothing, so such a step only waits for its text and then runs the action, if it has
  // one.
  Step(std::string after_text, std::string typed, std::function<void()> action = nullptr)
      : after(std::move(after_text)), keys(std::move(typed)), act(std::move(action)) {}
  std::string after;
  std::string keys;
  std::function<void()> act;
};

// Plays the caller from the waits of the door: answers every "[Pause]" with a
// key (unless told not to), and takes the steps in order. When the steps run
// out the caller falls silent, and the watchdog ends the visit after 120 s.
class ScriptedCaller {
 public:
  // Turns off the rig's own answers to waits, so that the script alone decides what is typed. Only
  // a reference to the rig is kept, so the rig must outlive the caller.
  ScriptedCaller(GameRig& rig, std::vector<Step> steps, bool answer_pauses = true)
      : rig_(rig), steps_(std::move(steps)), answer_pauses_(answer_pauses) {
    rig_.waiter.answer = false;
    // The hook holds this object's address, so a caller must stay where it was built for as long
    // as the hook is set.
    rig_.clock.on_wait = [this] { OnWait(); };
  }
  // Each test declares the rig before the caller, so the caller is destroyed first and unhooks
  // itself while the clock still exists.
  ~ScriptedCaller() { rig_.clock.on_wait = nullptr; }

  bool Finished() const { return next_ == steps_.size(); }

 private:
  // Runs inside the door's own waits and does at most one thing per call: nothing while earlier
  // keys are unread, else a pause is answered, else the next step is tried. The door therefore
  // handles one step's keys before the next step is looked at.
  void OnWait() {
    if (!rig_.line.typed.empty() || !rig_.keyboard.keys.empty()) return;
    const std::string& sent = rig_.line.sent;
    // An answered pause uses up no step and leaves seen_ alone. It also comes before the steps, so
    // a script that wants to act at a pause itself must pass answer_pauses as false.
    if (answer_pauses_ && sent.ends_with("[Pause]")) {
      rig_.line.Type(" ");
      return;
    }
    if (Finished()) return;
    const Step& step = steps_[next_];
    // The search starts behind the text matched last. Two steps that both wait for kPrompt thus
    // need the prompt to be sent twice; searching from the start would fire the second one on the
    // old prompt.
    const std::size_t at = sent.find(step.after, seen_);
    if (at == std::string::npos) return;
    seen_ = at + step.after.size();
    // The step counts as done before its keys are read, so Finished() tells that the last keys
    // were typed, not that the door has dealt with them.
    ++next_;
    rig_.line.Type(step.keys);
    if (step.act) step.act();
  }

  GameRig& rig_;
  std::vector<Step> steps_;
  bool answer_pauses_;
  std::size_t next_ = 0;
  std::size_t seen_ = 0;
};

// Has no colour codes inside, so the same text is found with ANSI on and off. The minutes shown
// before it are left out because they change.
const std::string kPrompt = "What do you do? [?=Help] ";

using testing::Deal;

// Counts the occurrences of text in what was sent.
int Count(const std::string& sent, const std::string& text) {
  int n = 0;
  // Moving on by one character, not by the length of the text, also counts overlapping matches.
  // The texts counted here cannot overlap themselves.
  for (std::size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1)) ++n;
  return n;
}

bool Has(const std::string& sent, const std::string& text) {
  return sent.find(text) != std::string::npos;
}

// Must stay below kPrompt: both are built at start-up in the order they are defined, and this list
// copies that string. "Quit? " with its question mark does not match the bare "Quit" that echoes
// the key.
const std::vector<Step> kQuit = {{kPrompt, "q"}, {"Quit? ", "y"}};

// Takes the first list by value, so a braced list can be passed and extended without touching the
// shared kQuit.
std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

TEST(GameLoop, CallerWinsScoresTheComputerHandsIntoTheRecord) {
  GameRig rig;
  // Deal is given the level, the seat to play, the top card and the hands from seat 1, the
  // caller's, to seat 4. The losers' cards count R5 and W4 as 1 + 4, GS as 2, and W with B2 as 3 +
  // 1, so the win is worth 5 + 2 + 4 = 11.
  Deal(rig, 4, 1, "R7", {"R5,", "R5,W4,", "GS,", "W,B2,"});
  // Every starting value differs from zero, so the checks below show that the result is added to
  // the record rather than written over it.
  rig.player.Experience = 3;
  rig.player.Stats[4] = {.Games = 6, .Wins = 2, .Score = 100, .HighScore = 9};
  rig.game.scores.SeriesTotal = 5;
  ScriptedCaller caller(rig, {{kPrompt, "p"}, {"Which card: ", "r5\r"}});
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  const std::string& sent = rig.line.sent;
  const std::string ending =
      "JOHN SMITH is the winner!\n\r"
      "Aunt Bertha: -5\n\r"
      "Fast Eddie : -2\n\r"
      "Silent Sam : -4\n\r"
      "Your score this game is 11\n\r"
      "Your total score for this series is 16\n\r";
  EXPECT_TRUE(sent.ends_with(ending)) << sent.substr(sent.size() - 200);
  EXPECT_EQ(rig.game.scores.GameScore, 11);
  EXPECT_EQ(rig.game.scores.SeriesTotal, 16);
  // A win adds a tenth of the score, rounded down: 3 + 11 / 10 = 4.
  EXPECT_EQ(rig.player.Experience, 4);
  EXPECT_EQ(rig.player.Stats[4].Wins, 3);
  EXPECT_EQ(rig.player.Stats[4].Score, 111);
  EXPECT_EQ(rig.player.Stats[4].HighScore, 11);
  EXPECT_EQ(rig.player.Stats[4].Games, 6);  // counted when the game opened
  // Winning ends the game but not the visit.
  EXPECT_FALSE(rig.state.LeaveNow);
}

// Three hands of one number card each give 1 + 1 + 1 = 3, which is below the stored 20, so the
// high score must stay. The cursor-down code is expected between the last hand's line and the
// score only because ANSI is on.
TEST(GameLoop, WinWithAnsiStepsDownBeforeTheScoreAndKeepsAHigherHighScore) {
  GameRig rig(true);
  Deal(rig, 2, 1, "R7", {"R5,", "G1,", "G2,", "G3,"});
  rig.player.Stats[2].HighScore = 20;
  ScriptedCaller caller(rig, {{kPrompt, "p"}, {"Which card: ", "r5\r"}});
  PlayTable(rig.game);
  EXPECT_TRUE(Has(rig.line.sent, "Silent Sam : -1\n\r\x1b[B\x1b[1;33mYour score this game is 3"));
  EXPECT_EQ(rig.player.Stats[2].HighScore, 20);
  EXPECT_EQ(rig.player.Experience, 0);  // 3 div 10
}

// Fast Eddie's single R2 fits the R7 by colour, so he wins on his first move. The caller's W4 and
// R1 cost 4 + 1 = 5, which takes the stored score from 10 to 5; no win is counted and experience
// does not move.
TEST(GameLoop, ComputerSeatWinsAndTheCallerLosesTheirHandsPoints) {
  GameRig rig;
  Deal(rig, 4, 3, "R7", {"W4,R1,", "G1,", "R2,", "G3,"});
  rig.player.Stats[4].Score = 10;
  // Without steps the caller still answers pauses, so the game goes on until a computer seat has
  // won.
  ScriptedCaller silent(rig, {});
  PlayTable(rig.game);
  const std::string& sent = rig.line.sent;
  EXPECT_TRUE(Has(sent, "[Fast Eddie plays]\n\r"));
  EXPECT_TRUE(
      sent.ends_with("Fast Eddie is the winner!\n\r"
                     "Your score this game is -5\n\r"
                     "Your total score for this series is -5\n\r"));
  EXPECT_EQ(rig.player.Stats[4].Score, 5);
  EXPECT_EQ(rig.player.Stats[4].Wins, 0);
  EXPECT_EQ(rig.player.Experience, 0);
}

// Aunt Bertha's R1 fits the R7, and no other hand holds a copy of either card, so nothing but the
// level's delay decides when the game ends. The lower bound proves the delay was kept, and the
// upper one allows 1.1 s beyond it for the clock's steps.
TEST(GameLoop, ComputerSeatPlaysOnceTheLevelsDelayHasPassed) {
  const struct {
    int level;
    double earliest, latest;  // seconds of the fake clock after the prompt
  } cases[] = {{4, 10.0, 11.1}, {3, 5.0, 6.1}, {2, 1.0, 2.1}, {1, 0.0, 1.1}};
  for (const auto& c : cases) {
    // A new rig for each level keeps the clock, the record and the series total of one case out of
    // the next; the series line below is -2 each time.
    GameRig rig;
    Deal(rig, c.level, 2, "R7", {"G1,G2,", "R1,", "G3,", "G4,"});
    ScriptedCaller silent(rig, {});
    const double start = rig.clock.Seconds();
    PlayTable(rig.game);  // Aunt Bertha lays her last card and wins
    const double waited = rig.clock.Seconds() - start;
    EXPECT_GT(waited, c.earliest) << "level " << c.level;
    EXPECT_LT(waited, c.latest) << "level " << c.level;
    EXPECT_TRUE(rig.line.sent.ends_with("Your total score for this series is -2\n\r"));
  }
}

// Seven number cards at one point each make -7. Quitting by choice is scored like a loss but
// leaves LeaveNow unset, as the caller ends only the game.
TEST(GameLoop, QuitConfirmedScoresMinusTheCallersHand) {
  GameRig rig;
  Deal(rig, 4, 1, "G9", {"R1,R2,R3,R4,R5,R6,R7,", "G1,", "G2,", "G3,"});
  // PlayTable starts from a table already dealt and does not count the game, so the test enters it
  // by hand and expects it unchanged.
  rig.player.Stats[4].Games = 1;
  ScriptedCaller caller(rig, kQuit);
  PlayTable(rig.game);
  EXPECT_TRUE(rig.line.sent.ends_with(
      "Quit\n\r"
      "\"Are you sure,\" asks Aunt Bertha.\n\r"
      "\"We'll be having garlic chicken in a while...,\" Aunt Bertha finishes.\n\r"
      "Quit? (Yes/No) Yes!\n\r"
      "Your score this game is -7\n\r"
      "Your total score for this series is -7\n\r"));
  EXPECT_EQ(rig.player.Stats[4].Score, -7);
  EXPECT_EQ(rig.player.Stats[4].Games, 1);
  EXPECT_EQ(rig.game.scores.SeriesTotal, -7);
  EXPECT_FALSE(rig.state.LeaveNow);
}

TEST(GameLoop, SysopsF8EndsTheGameUnscoredButCounted) {
  GameRig rig;
  // This game runs through PlayGame, so the level is asked first. The second step types nothing
  // and presses the sysop's key at the first prompt, when play has begun; that is late enough for
  // the game to stay counted.
  ScriptedCaller caller(
      rig, {{"Your choice? ", "4"}, {kPrompt, "", [&rig] { rig.keyboard.PressF8(); }}});
  PlayGame(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_TRUE(rig.state.SysopAbort);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kSysop);
  EXPECT_EQ(rig.player.Stats[4].Games, 1);
  EXPECT_EQ(rig.player.Stats[4].Score, 0);
  EXPECT_FALSE(Has(rig.line.sent, "Your score"));
}

// The count must end at the 7 it had before, unlike a game broken off at the prompt, which stays
// counted. The missing turn line shows that the table was never drawn.
TEST(GameLoop, LeavingDuringTheDealsPauseTakesTheGameBack) {
  GameRig rig;
  rig.player.Stats[2].Games = 7;
  // Automatic answers are off, because they would type a key at the pause before this step could
  // drop the carrier there.
  ScriptedCaller caller(
      rig, {{"Your choice? ", "2"}, {"[Pause]", "", [&rig] { rig.line.carrier = false; }}}, false);
  PlayGame(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.player.Stats[2].Games, 7);
  EXPECT_FALSE(Has(rig.line.sent, "Whose turn"));
  EXPECT_FALSE(Has(rig.line.sent, "Your score"));
}

TEST(GameLoop, OpeningAsksTheLevelAndDealsAFreshTable) {
  GameRig rig(true);
  // The x, the 9 and the return are no levels, so they must be passed over without an echo until
  // the 3 is read. The question about the graphic hand gets a step only here, where ANSI is on.
  ScriptedCaller caller(rig, Then({{"Your choice? ", "x9\r3"}, {"graphicaly? ", "y"}}, kQuit));
  PlayGame(rig.game);
  ASSERT_TRUE(caller.Finished());
  const std::string& sent = rig.line.sent;
  const std::string opening =
      "\n\r\n\r\x1b[2J"
      "\x1b[1;36m\"\x1b[0;36mSo, what level do you want to play today?\x1b[1;36m,\" asks Fast "
      "Eddie.\n\r\n\r"
      "\x1b[1;34m   1:Insane\n\r\x1b[1;31m   2:Championship\n\r\x1b[1;33m   3:Intermediate\n\r"
      "\x1b[1;32m   4:Novice\n\r\n\r\x1b[0;36mYour choice? "
      "\x1b[1;33mIntermediate, I think...\n\r"
      "\x1b[1;36mDo you want your hand displayed graphicaly? \x1b[1;37m(Yes/No) Yes!\n\r";
  EXPECT_TRUE(sent.starts_with(opening)) << sent.substr(0, 600);
  EXPECT_TRUE(Has(sent, "Well it's about time you made up your mind"));
  EXPECT_TRUE(Has(sent, "Shut up Bertha and deal the cards"));
  EXPECT_TRUE(Has(sent, "Aunt Bertha plugs in the wizram 2000.\n\r"));
  EXPECT_TRUE(Has(sent, "Aunt Bertha deals the cards.\n\r"));
  EXPECT_EQ(rig.table.Level, Level::kIntermediate);
  EXPECT_TRUE(rig.game.view.GraphicHand);
  // The level's number is also the index of its statistics, so choosing 3 counts a game in
  // Stats[3].
  EXPECT_EQ(rig.player.Stats[3].Games, 1);
  EXPECT_EQ(SeatName(3), "Fast Eddie");
  // The test accepts any opening seat from 1 to 3 rather than one fixed seat. The caller quits at
  // the first prompt, so no move has changed it since the deal.
  EXPECT_GE(rig.table.CurrentSeat, 1);
  EXPECT_LE(rig.table.CurrentSeat, 3);
}

TEST(GameLoop, LeavingBeforeTheLevelIsChosenCountsNothing) {
  GameRig rig;
  rig.clock.step_ms = 1000;  // the caller stays silent past the inactivity limit
  ScriptedCaller silent(rig, {});
  PlayGame(rig.game);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kInactivity);
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(rig.player.Stats[level].Games, 0);
  // The level question is the last thing sent: leaving here brings neither a deal nor a score.
  EXPECT_TRUE(rig.line.sent.ends_with("Your choice? "));
}

// It is Aunt Bertha's turn, but the caller holds a copy of the top Skip and lays it within her ten
// seconds. The Skip then takes effect as if played from seat 1: seat 2 is passed over and the turn
// lands on seat 3.
TEST(GameLoop, MatchWithinTheNoviceDelayBeatsTheComputerSeat) {
  GameRig rig;
  Deal(rig, 4, 2, "RS", {"RS,G1,", "B1,B2,", "Y1,Y2,", "G5,G6,"});
  ScriptedCaller caller(rig, Then({{kPrompt, "m"}}, kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  const std::string& sent = rig.line.sent;
  EXPECT_TRUE(Has(sent, "You played a Skip!\n\rAunt Bertha was skipped!\n\r[Pause]"));
  EXPECT_TRUE(Has(sent, "Match\n\rAunt Bertha screams in agony!\n\r[Pause]"));
  EXPECT_EQ(rig.table.Seats[1].Hand, "G1,");
  EXPECT_EQ(rig.table.Seats[2].Hand, "B1,B2,");  // she never got to play
  EXPECT_EQ(rig.table.CurrentSeat, 3);
  // One drawing with seat 3 to play, then the quit at its prompt; a second one would mean the game
  // had gone on.
  EXPECT_EQ(Count(sent, "Whose turn: Fast Eddie"), 1);
  EXPECT_FALSE(Has(sent, "plays]"));
}

TEST(GameLoop, PounceLaysACopyOnTheCallerAndTheTableIsDrawnAgain) {
  GameRig rig;
  Deal(rig, 1, 1, "G5", {"R1,R2,R3,", "G5,B1,B2,", "G5,B3,B4,", "G5,B5,B6,"});
  // The step with empty keys waits for the pounce and moves the search past it. Without it the
  // caller would quit at the first prompt, before anyone had pounced.
  ScriptedCaller caller(rig, Then({{"Pounced on you!", ""}}, kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  const std::string& sent = rig.line.sent;
  // All three computer seats hold a G5, so any of them may be the one to pounce. It is found
  // afterwards as the seat whose copy is gone; 0 means that nobody laid one.
  int pouncer = 0;
  for (int seat = 2; seat <= 4; ++seat) {
    if (rig.table.Seats[seat].Hand.find("G5,") == std::string::npos) pouncer = seat;
  }
  ASSERT_NE(pouncer, 0);
  const std::string line =
      "\"Pounced on you!,\" screamed " + std::string(SeatName(pouncer)) + ".\n\r[Pause]";
  // Must stop the test on failure, since the position of this line is used below to cut out what
  // follows it.
  ASSERT_TRUE(Has(sent, line));
  EXPECT_EQ(rig.table.Seats[1].Hand, "R1,R2,R3,");
  // The table comes again right after the pounce, with the turn past the pouncer.
  const std::string after = sent.substr(sent.find(line) + line.size());
  // One backspace, blank, backspace for each of the seven characters of "[Pause]".
  const std::string erase_pause = "\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
  EXPECT_TRUE(after.starts_with(erase_pause + "\n\rAunt Bertha has ")) << after.substr(0, 80);
  EXPECT_FALSE(Has(after.substr(0, after.find(kPrompt)), "*** YOU ***"));
}

// R1 is Aunt Bertha's only card that fits the R7, so her move is known beforehand. Staying under
// one second, where Novice would wait ten, shows that the key cut the delay short.
TEST(GameLoop, SpaceBarMakesTheComputerSeatPlayAtOnce) {
  GameRig rig;
  Deal(rig, 4, 2, "R7", {"G1,G2,", "R1,B2,", "G3,G4,", "G5,G6,"});
  ScriptedCaller caller(rig, Then({{kPrompt, " "}}, kQuit));
  const double start = rig.clock.Seconds();
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_LT(rig.clock.Seconds() - start, 1.0);
  EXPECT_EQ(rig.table.Seats[2].Hand, "B2,");
  EXPECT_EQ(CardShortName(rig.table.TopCard()), "R1");
  EXPECT_FALSE(Has(rig.line.sent, "[Aunt Bertha plays]"));
  EXPECT_TRUE(Has(rig.line.sent, "Whose turn: Fast Eddie"));
}

// The hand also holds a W4, to prove that typing W removes exactly that entry and not the first
// one that starts with W.
TEST(GameLoop, PlayingTheWildCardPassesTheTurn) {
  GameRig rig;
  Deal(rig, 4, 1, "B7", {"W4,W,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
  ScriptedCaller caller(rig, Then({{kPrompt, "p"}, {"Which card: ", "w\r"}}, kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_EQ(rig.table.Seats[1].Hand, "W4,R1,");
  EXPECT_EQ(rig.table.TopCard(), kWildCard);
  // The three backspaces put the cursor on the first blank inside the brackets, and the typed w is
  // echoed as a capital.
  EXPECT_TRUE(Has(rig.line.sent, "Play\n\rWhich card: [  ]\b\b\bW\n\r"));
  EXPECT_TRUE(Has(rig.line.sent, "Whose turn: Aunt Bertha"));
}

// Against the B7, w5 and an empty entry name no card, g3 is in the hand but fits neither colour
// nor value, and b3 fits by colour but is not in the hand. The remarks are compared only up to the
// verb, as the speaker may vary.
TEST(GameLoop, PlayThatIsRefusedGetsARemarkAndTheTurnStays) {
  const struct {
    const char* typed;
    const char* remark;
  } cases[] = {
      {"w5\r", "\"Making up cards are we?,\" asks "},
      {"\r", "\"Making up cards are we?,\" asks "},
      {"g3\r", "\"That isn't a playable card!,\" yells "},
      {"b3\r", "\"You don't have that card!,\" screems "},
  };
  for (const auto& c : cases) {
    GameRig rig;
    Deal(rig, 4, 1, "B7", {"G3,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
    ScriptedCaller caller(rig, Then({{kPrompt, "p"}, {"Which card: ", c.typed}}, kQuit));
    PlayTable(rig.game);
    ASSERT_TRUE(caller.Finished()) << c.typed;
    const std::string& sent = rig.line.sent;
    EXPECT_TRUE(Has(sent, c.remark)) << c.typed;
    EXPECT_EQ(rig.table.Seats[1].Hand, "G3,R1,") << c.typed;
    // The first drawing and the one after the remark; the quit that follows draws nothing.
    EXPECT_EQ(Count(sent, "Whose turn: *** YOU ***"), 2) << c.typed;
  }
}

TEST(GameLoop, DrawAddsACardAndATauntAndTheTurnStays) {
  GameRig rig;
  Deal(rig, 4, 1, "B7", {"G3,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
  // Slot 30 is the next to be drawn after this deal, so fixing it makes the new card known. It
  // goes to the end of the hand.
  rig.table.Deck[30].card = ParseCardName("Y9");
  ScriptedCaller caller(rig, Then({{kPrompt, "d"}}, kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_EQ(rig.table.Seats[1].Hand, "G3,R1,Y9,");
  // The taunt and its speaker are drawn at random, so only the text around them is checked.
  EXPECT_TRUE(Has(rig.line.sent, "Draw Card\n\r\""));
  EXPECT_TRUE(Has(rig.line.sent, ",\"  says "));
  EXPECT_EQ(Count(rig.line.sent, "Whose turn: *** YOU ***"), 2);
}

// The top card and the stacked one are both BS. The copy leaves the middle of the hand with its
// neighbours in order and lies on the pile at index 2, but it skips nobody and the caller is still
// to play.
TEST(GameLoop, StackLaysACopyAndKeepsTheTurn) {
  GameRig rig;
  Deal(rig, 4, 1, "BS", {"G3,BS,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
  ScriptedCaller caller(rig, Then({{kPrompt, "s"}}, kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  EXPECT_EQ(rig.table.Seats[1].Hand, "G3,R1,");
  EXPECT_EQ(rig.table.TopIndex, 2);
  EXPECT_TRUE(Has(rig.line.sent, "Stack!\n\r[Pause]"));
  EXPECT_FALSE(Has(rig.line.sent, "skipped"));  // no effect
  EXPECT_EQ(Count(rig.line.sent, "Whose turn: *** YOU ***"), 2);
}

TEST(GameLoop, CommandsOutOfTurnDoNothing) {
  {  // M on the caller's own turn
    GameRig rig;
    Deal(rig, 4, 1, "B7", {"B7,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
    // Both keys go in one step because an ignored M brings no new prompt: a separate step for the
    // q would wait for one in vain. The hand holds a B7 like the top card, so only the turn stands
    // against the match.
    ScriptedCaller caller(rig, {{kPrompt, "mq"}, {"Quit? ", "y"}});
    PlayTable(rig.game);
    ASSERT_TRUE(caller.Finished());
    EXPECT_EQ(rig.table.Seats[1].Hand, "B7,R1,");
    EXPECT_EQ(Count(rig.line.sent, "Whose turn"), 1);  // no redraw either
  }
  {  // S, P and D on a computer seat's turn
    GameRig rig;
    Deal(rig, 4, 2, "B7", {"B7,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
    // The caller holds the B7 that a stack would need, and the q follows within Aunt Bertha's ten
    // seconds, so her hand is unchanged too.
    ScriptedCaller caller(rig, {{kPrompt, "spdq"}, {"Quit? ", "y"}});
    PlayTable(rig.game);
    ASSERT_TRUE(caller.Finished());
    EXPECT_EQ(rig.table.Seats[1].Hand, "B7,R1,");
    EXPECT_EQ(rig.table.Seats[2].Hand, "G1,G2,");
    EXPECT_EQ(Count(rig.line.sent, "Whose turn"), 1);
    EXPECT_FALSE(Has(rig.line.sent, "Which card"));
  }
}

TEST(GameLoop, AnyTimeCommandsWithAnsiOn) {
  GameRig rig(true);
  Deal(rig, 4, 1, "B7", {"G3,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
  // Each step waits for a fresh prompt, so the script gets through only if every command, even a
  // refused one, ends in a new drawing. The first A comes before graphic cards are on and the
  // second @ while ANSI is off, to reach both refusals.
  ScriptedCaller caller(rig, Then({{kPrompt, "r"},
                                   {kPrompt, "?"},
                                   {kPrompt, "a"},
                                   {kPrompt, "@"},
                                   {kPrompt, "a"},
                                   {kPrompt, "?"},
                                   {kPrompt, "q"},
                                   {"Quit? ", "n"},
                                   {kPrompt, "*"},
                                   {kPrompt, "@"},
                                   {kPrompt, "*"}},
                                  kQuit));
  PlayTable(rig.game);
  ASSERT_TRUE(caller.Finished());
  const std::string& sent = rig.line.sent;
  const std::string white = "\x1b[1;37m";
  const std::string yellow = "\x1b[1;33m";
  // The first drawing, then one after each command but the last Q.
  EXPECT_EQ(Count(sent, "Whose turn"), 11);
  // R, A, @ and * clear the screen first, but not while ANSI is off.
  EXPECT_EQ(Count(sent, "\x1b[2J"), 6);
  // The help names the variant that A would switch to: 2 at the start, and 1 once variant 2 has
  // been selected.
  EXPECT_TRUE(Has(sent, white +
                            "Help\n\r      S:Stack      P:Play      D:Draw      Q:Quit\n\r"
                            "      M:Match      *:ANSI      R:Redraw Screen\n\r"
                            "<space>:Next Turn  @:Graphic Cards (ANSI only)\n\r"
                            "      A:Alter Card Apearance - Variant 2 (Graphic Card only) \n\r"));
  EXPECT_TRUE(Has(sent, white + "Alter Card Apearance\n\r" + yellow +
                            "Alter Card Apearance must be selected from Graphic Cards mode.\n\r"));
  EXPECT_TRUE(Has(sent, white + "Your hand will now be displayed in graphics.\n\r"));
  EXPECT_TRUE(Has(
      sent, white + "Alter Card Apearance\n\r" + yellow + "Graphic Card Variant 2 selected.\n\r"));
  EXPECT_TRUE(Has(sent, "      A:Alter Card Apearance - Variant 1 (Graphic Card only) \n\r"));
  EXPECT_TRUE(Has(sent, "Quit? " + white + "(Yes/No) No!\n\r"));
  EXPECT_TRUE(Has(sent, "Ansi Toggled to OFF.\n\r"));
  EXPECT_TRUE(Has(sent, "You must be in ANSI mode first.\n\r"));
  EXPECT_TRUE(Has(sent, "\x1b[0;36mAnsi Toggled to " + yellow + "ON.\n\r"));
  // Only one of the two As may switch the variant. Had the refused one switched it as well, the
  // value would be back at true.
  EXPECT_FALSE(rig.game.view.WhiteCardFace);
  EXPECT_TRUE(rig.game.view.GraphicHand);  // ANSI on again brings the graphic hand
  EXPECT_TRUE(rig.console.AnsiEnabled());
  EXPECT_EQ(rig.screen.Model().WindowBottom(), 25);
}

// The inactivity limit ends the visit as well as the game, yet the two cards left in the hand are
// still scored as -2.
TEST(GameLoop, SilentCallerLeavesAndTheGameIsScoredAsALoss) {
  GameRig rig;
  Deal(rig, 4, 1, "B7", {"G3,R1,", "G1,G2,", "G3,G4,", "G5,G6,"});
  ScriptedCaller caller(rig, {});
  PlayTable(rig.game);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kInactivity);
  EXPECT_TRUE(
      rig.line.sent.ends_with("Your score this game is -2\n\r"
                              "Your total score for this series is -2\n\r"));
}

// RS fits the R7 by colour and empties the hand. The win must stand although the visit ends at the
// pause that follows, and it scores 2 + 1 + 1 = 4.
TEST(GameLoop, LastCardLaidBeforeTheCallerMustLeaveStillWins) {
  GameRig rig;
  Deal(rig, 4, 1, "R7", {"RS,", "G1,G2,", "G3,", "G5,"});
  // The caller lays a Skip, then falls silent at the Skip's pause.
  ScriptedCaller caller(rig, {{kPrompt, "p"}, {"Which card: ", "rs\r"}}, false);
  PlayTable(rig.game);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_TRUE(
      rig.line.sent.ends_with("JOHN SMITH is the winner!\n\r"
                              "Aunt Bertha: -2\n\r"
                              "Fast Eddie : -1\n\r"
                              "Silent Sam : -1\n\r"
                              "Your score this game is 4\n\r"
                              "Your total score for this series is 4\n\r"));
  EXPECT_EQ(rig.player.Stats[4].Wins, 1);
}

}  // namespace
}  // namespace kerblo
