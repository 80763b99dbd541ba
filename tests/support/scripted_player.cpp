// The scripted player: reading the table off the screen, picking a move, and the
// loop that drives one or more players until their games end.
#include "support/scripted_player.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "support/dialogue.h"

namespace kerblo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Rows of a table drawn with ANSI on a cleared screen.
constexpr int kWhoseTurnRow = 7;
constexpr int kTopCardRow = 11;
constexpr int kTextHandRow = 14;
constexpr int kPromptRow = 18;
constexpr int kFirstCardRow = 16;  // the frame row of the first row of graphic cards
constexpr int kCardsPerRow = 17;

// How long the door must have written nothing before its last words count as a
// question that waits for the player.
constexpr milliseconds kQuietSpell(10);

const char kLevelQuestion[] = "Your choice? ";
const char kYesNo[] = "(Yes/No)";
const char kPause[] = "[Pause]";
const char kTablePrompt[] = "What do you do? [?=Help] ";
const char kCardField[] = "Which card: [  ]\b\b\b";
const char kScoreLine[] = "Your score this game is ";
const char kSeriesLine[] = "Your total score for this series is ";
const char kMenuPrompt[] = "[**] MAIN MENU: ";

// Whether bytes hold anything that PlainTail keeps: a byte outside every escape
// sequence. An escape byte at the very end begins a sequence still to come.
bool HasPlainText(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') return true;
    if (i + 1 == bytes.size()) return false;
    if (bytes[i + 1] != '[') return true;
    i += 2;
    while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
  }
  return false;
}

// A row's text padded to the full width, so that a line that wrapped joins up.
std::string FullRow(const VtermScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.Columns(); ++column)
    text += screen.CellAt(column, row).glyph;
  return text;
}

std::vector<std::string> ReadTextHand(const VtermScreen& screen) {
  std::string hand_text;
  for (int row = kTextHandRow; row < kPromptRow; ++row) hand_text += FullRow(screen, row);
  const std::string prefix = "Your hand is: ";
  std::vector<std::string> hand;
  if (!hand_text.starts_with(prefix)) return hand;
  std::string entry;
  for (const char c : hand_text.substr(prefix.size()) + ",") {
    if (c == ',') {
      if (!entry.empty()) hand.push_back(entry);
      entry.clear();
    } else if (c != ' ') {
      entry += c;
    }
  }
  return hand;
}

// Graphic cards overlap: of each one the left edge ("▐" on its second row) and
// the first characters of its name stay in sight. Rows of seventeen cards climb
// two lines and move one column right each.
std::vector<std::string> ReadGraphicHand(const VtermScreen& screen) {
  std::vector<std::string> hand;
  for (int frame_row = kFirstCardRow, offset = 1; frame_row > kTopCardRow + 1;
       frame_row -= 2, ++offset) {
    const int name_row = frame_row + 1;
    for (int i = 0; i < kCardsPerRow; ++i) {
      const int column = 4 * i + offset;
      if (screen.CellAt(column, name_row).glyph != "\u2590") return hand;
      std::string name;
      for (int c = column + 1; c <= column + 2; ++c) {
        const std::string glyph = screen.CellAt(c, name_row).glyph;
        if (glyph != " ") name += glyph;
      }
      hand.push_back(name);
    }
  }
  return hand;
}

}  // namespace

std::optional<Face> FaceOfLongName(const std::string& name) {
  if (name == "Wild Kerblo") return Face{'W', '0'};
  if (name == "Take 4 Wild Kerblo") return Face{'W', '4'};
  const std::size_t blank = name.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  const std::string color = name.substr(0, blank);
  const std::string value = name.substr(blank + 1);
  const char letter = color == "Ren"     ? 'R'
                      : color == "Buque" ? 'B'
                      : color == "Yoren" ? 'Y'
                      : color == "Gani"  ? 'G'
                                         : '?';
  const char v = value.size() == 1    ? value[0]
                 : value == "Skip"    ? 'S'
                 : value == "Back-Up" ? 'B'
                 : value == "Take 2"  ? 'T'
                                      : '?';
  if (letter == '?' || v == '?') return std::nullopt;
  return Face{letter, v};
}

TableView ReadTable(const VtermScreen& screen, bool graphic_hand) {
  TableView view;
  view.my_turn = screen.RowText(kWhoseTurnRow).starts_with("Whose turn: *** YOU ***");
  const std::string top_line = screen.RowText(kTopCardRow);
  const std::string top_prefix = "Top card is a ";
  // The name ends at its full stop (an in-place redraw after a longer name may
  // leave that name's last character further right).
  const std::size_t stop = top_line.find('.');
  if (top_line.starts_with(top_prefix) && stop != std::string::npos) {
    view.top = FaceOfLongName(top_line.substr(top_prefix.size(), stop - top_prefix.size()));
  }
  view.hand = graphic_hand ? ReadGraphicHand(screen) : ReadTextHand(screen);
  return view;
}

std::optional<std::string> PlayableCard(const TableView& view) {
  if (!view.top) return std::nullopt;
  for (const std::string& card : view.hand) {
    const char color = card[0];
    const char value = card.size() > 1 ? card[1] : '0';
    if (color == 'W' || view.top->color == 'W' || color == view.top->color ||
        value == view.top->value) {
      return card;
    }
  }
  return std::nullopt;
}

std::int32_t HandPoints(const std::vector<std::string>& hand) {
  std::int32_t points = 0;
  for (const std::string& card : hand) {
    if (card == "W") {
      points += 3;
    } else if (card == "W4") {
      points += 4;
    } else if (card.size() > 1 && (card[1] == 'B' || card[1] == 'S' || card[1] == 'T')) {
      points += 2;
    } else {
      points += 1;
    }
  }
  return points;
}

std::string PlainTail(const std::string& out, std::size_t length) {
  const std::string tail = out.substr(out.size() > 4 * length ? out.size() - 4 * length : 0);
  std::string plain;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\x1b' && i + 1 < tail.size() && tail[i + 1] == '[') {
      i += 2;
      while (i < tail.size() && !(tail[i] >= '@' && tail[i] <= '~')) ++i;
      continue;
    }
    plain += tail[i];
  }
  return plain;
}

std::optional<std::int32_t> NumberAfter(const std::string& out, const std::string& text,
                                        std::size_t offset) {
  const std::size_t at = out.find(text, offset);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + text.size();
  bool negative = false;
  if (i < out.size() && out[i] == '-') {
    negative = true;
    ++i;
  }
  std::int64_t value = 0;
  bool digits = false;
  for (; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == ',') continue;
    if (!std::isdigit(c)) break;
    value = value * 10 + (c - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -value : value);
}

ScriptedPlayer::ScriptedPlayer(PtyEndpoint& door, Options options)
    : door_(door), options_(options), changed_at_(Clock::now()) {}

void ScriptedPlayer::StartGame() {
  game_start_ = door_.Output().size();
  acted_at_ = game_start_;
  replied_ = false;
  seen_ = game_start_;
  changed_at_ = Clock::now();
  own_turns_ = 0;
  pause_answered_ = false;
  progress_ = Progress::kPlaying;
  door_.Type("p");
}

ScriptedPlayer::Progress ScriptedPlayer::Poll() {
  if (progress_ != Progress::kPlaying) return progress_;
  // Once the door waits for a key it writes nothing more until it gets one (or a
  // computer player moves, after which it falls quiet again).
  const std::string& out = door_.Output();
  const auto now = Clock::now();
  if (out.size() != seen_) {
    seen_ = out.size();
    changed_at_ = now;
    // The door answers a key with the colour of its reply first, in a write of
    // its own: until words follow, the plain tail is still the question the
    // player has just answered, and must not be answered again.
    if (!replied_) replied_ = HasPlainText(std::string_view(out).substr(acted_at_));
    return progress_;
  }
  if (!replied_ || now - changed_at_ < kQuietSpell) return progress_;
  const std::string tail = PlainTail(out);
  const auto act = [&](const std::string& keys) {
    acted_at_ = out.size();
    replied_ = false;
    ++steps_;
    door_.Type(keys);
  };
  const bool scored = out.find(kSeriesLine, game_start_) != std::string::npos;
  if (scored && tail.ends_with(kMenuPrompt)) {
    pause_answered_ = true;
    progress_ = Progress::kGameOver;
    return progress_;
  }
  if (tail.ends_with(kPause)) {
    if (scored) {
      progress_ = Progress::kGameOver;  // the main menu's pause after the game
      return progress_;
    }
    act(" ");
  } else if (tail.ends_with(kLevelQuestion)) {
    act(std::string(1, options_.level));
  } else if (tail.ends_with(kYesNo)) {
    act(options_.graphic_hand ? "y" : "n");
  } else if (tail.ends_with(kCardField)) {
    act(last_choice_ + "\r");
  } else if (tail.ends_with(kTablePrompt)) {
    const TableView view = ReadTable(door_.Screen(), options_.graphic_hand);
    if (!view.top || (view.my_turn && view.hand.empty())) return progress_;  // not a table
    if (!view.my_turn) {
      act(" ");
      return progress_;
    }
    last_table_ = view;
    ++own_turns_;
    if (options_.stop_at_own_turn != 0 && own_turns_ >= options_.stop_at_own_turn) {
      progress_ = Progress::kStopped;
      return progress_;
    }
    if (const auto card = PlayableCard(view)) {
      last_choice_ = *card;
      ++cards_laid_;
      act("p");
    } else {
      ++cards_drawn_;
      act("d");
    }
  }
  return progress_;
}

void ScriptedPlayer::LeaveGameOver(Dialogue& talk) {
  if (pause_answered_) return;  // the menu is drawn already, after talk's last answer
  talk.Mark();
  door_.Type(" ");
}

std::optional<std::int32_t> ScriptedPlayer::GameScore() const {
  return NumberAfter(door_.Output(), kScoreLine, game_start_);
}

bool ScriptedPlayer::CallerWon(const std::string& caller_name) const {
  return door_.Output().find(caller_name + " is the winner!", game_start_) != std::string::npos;
}

::testing::AssertionResult PlayUntilDone(const std::vector<ScriptedPlayer*>& players,
                                         milliseconds timeout, milliseconds stall_timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<int> steps(players.size(), -1);
  std::vector<Clock::time_point> moved(players.size(), Clock::now());
  for (;;) {
    PumpPtys(2);
    bool all_done = true;
    for (std::size_t i = 0; i < players.size(); ++i) {
      ScriptedPlayer& player = *players[i];
      if (player.Poll() != ScriptedPlayer::Progress::kPlaying) continue;
      all_done = false;
      const auto now = Clock::now();
      if (player.Steps() != steps[i]) {
        steps[i] = player.Steps();
        moved[i] = now;
      } else if (now - moved[i] > stall_timeout) {
        return ::testing::AssertionFailure()
               << "player " << i + 1 << " found nothing to answer after " << player.Steps()
               << " steps; its last words were \"" << PlainTail(player.Output()) << "\" ("
               << player.Output().size() << " bytes); its screen holds:\n"
               << player.Screen().Text();
      }
      if (now > deadline) {
        return ::testing::AssertionFailure()
               << "player " << i + 1 << " had not finished after " << timeout.count() << " ms and "
               << player.Steps() << " steps; its screen holds:\n"
               << player.Screen().Text();
      }
    }
    if (all_done) return ::testing::AssertionSuccess();
  }
}

::testing::AssertionResult PlayWholeGame(ScriptedPlayer& player, std::int32_t& score,
                                         milliseconds timeout) {
  player.StartGame();
  auto played = PlayUntilDone({&player}, timeout);
  if (!played) return played;
  if (player.ProgressSoFar() != ScriptedPlayer::Progress::kGameOver) {
    return ::testing::AssertionFailure() << "the game stopped before its end\n"
                                         << player.Screen().Text();
  }
  const auto shown = player.GameScore();
  if (!shown.has_value()) {
    return ::testing::AssertionFailure() << "no score shown\n" << player.Screen().Text();
  }
  score = *shown;
  return ::testing::AssertionSuccess();
}

}  // namespace kerblo::testing
