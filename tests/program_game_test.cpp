// The built kerblo in launcher mode on a pty: a scripted player reads the table
// off the screen, lays a playable card each turn (or draws), hurries the
// computer players with the space bar, and quits from the menu after the game.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

const std::string kKerblo = std::string(KERBLO_BINARY_DIR) + "/src/programs/kerblo";

// The output with escape sequences taken out: what a reader of it sees written
// last, whatever colours came after.
std::string PlainTail(const std::string& out, std::size_t length = 120) {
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

// A row's text padded to the full width, so that a line that wrapped joins up.
std::string FullRow(const VtermScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.Columns(); ++column)
    text += screen.CellAt(column, row).glyph;
  return text;
}

// The colour letter and value of a card by its long name on the table, as the
// short name writes them ("Ren Skip" is R and S; "Wild Kerblo" W and 0).
struct Face {
  char color;
  char value;
};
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
  char v = value.size() == 1    ? value[0]
           : value == "Skip"    ? 'S'
           : value == "Back-Up" ? 'B'
           : value == "Take 2"  ? 'T'
                                : '?';
  if (letter == '?' || v == '?') return std::nullopt;
  return Face{letter, v};
}

// What the player reads off the table: its turn, the top card and its hand.
struct TableView {
  bool my_turn = false;
  std::optional<Face> top;
  std::vector<std::string> hand;
};

TableView ReadTable(const VtermScreen& screen) {
  TableView view;
  view.my_turn = screen.RowText(7).starts_with("Whose turn: *** YOU ***");
  const std::string top_line = screen.RowText(11);
  const std::string top_prefix = "Top card is a ";
  // The name ends at its full stop (an in-place redraw after a longer name may
  // leave that name's last character further right).
  const std::size_t stop = top_line.find('.');
  if (top_line.starts_with(top_prefix) && stop != std::string::npos) {
    view.top = FaceOfLongName(top_line.substr(top_prefix.size(), stop - top_prefix.size()));
  }
  std::string hand_text = FullRow(screen, 14) + FullRow(screen, 15);
  const std::string hand_prefix = "Your hand is: ";
  if (hand_text.starts_with(hand_prefix)) {
    hand_text = hand_text.substr(hand_prefix.size());
    std::string entry;
    for (const char c : hand_text + ",") {
      if (c == ',') {
        if (!entry.empty()) view.hand.push_back(entry);
        entry.clear();
      } else if (c != ' ') {
        entry += c;
      }
    }
  }
  return view;
}

// The first card of the hand that may be laid on the top card.
std::optional<std::string> PlayableCard(const TableView& view) {
  if (!view.top) return std::nullopt;
  for (const std::string& card : view.hand) {
    const char color = card[0];
    const char value = card.size() > 1 ? card[1] : '0';
    if (color == 'W' || view.top->color == 'W' || color == view.top->color ||
        (value == view.top->value)) {
      return card;
    }
  }
  return std::nullopt;
}

TEST(ProgramGame, LauncherModePlaysAWholeGameAndQuitsFromTheMenu) {
  ScratchDir dir;
  DoorInfo info = LauncherDefaults("JOHN SMITH");
  info.GraphicsMode = "GR";
  dir.Put("FIRESIDE.SYS", FormatDoorFile(info));
  PtySession::Options options;
  options.program = kKerblo;
  options.args = {"FIRESIDE.SYS", "1", "@Fireside"};
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;

  ASSERT_TRUE(session->WaitForText("[**] MAIN MENU:"));
  session->Type("p");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t acted_at = 0;  // how much output there was when the player last typed
  int cards_laid = 0;
  int cards_drawn = 0;
  int steps = 0;
  std::string last_choice;
  const std::string kScore = "Your total score for this series is ";
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << session->Screen().Text();
    // Wait for the door to fall quiet at something that wants a key: once it
    // waits, it writes nothing more until it gets one (or a computer player
    // moves, after which it falls quiet again).
    std::string tail;
    std::size_t seen = 0;
    auto changed = std::chrono::steady_clock::now();
    const auto quiet_at_a_prompt = [&] {
      const std::string& out = session->Output();
      const auto now = std::chrono::steady_clock::now();
      if (out.size() != seen) {
        seen = out.size();
        changed = now;
        return false;
      }
      if (out.size() <= acted_at || now - changed < std::chrono::milliseconds(10)) return false;
      tail = PlainTail(out);
      return tail.ends_with("Your choice? ") || tail.ends_with("(Yes/No)") ||
             tail.ends_with("[Pause]") || tail.ends_with("What do you do? [?=Help] ") ||
             tail.ends_with("Which card: [  ]\b\b\b");
    };
    // Short waits, so that a quiet spell is noticed while no bytes come.
    bool waiting = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!waiting && std::chrono::steady_clock::now() < give_up) {
      waiting = session->WaitUntil(quiet_at_a_prompt, std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waiting) << session->Screen().Text();
    acted_at = session->Output().size();
    ++steps;
    if (tail.ends_with("[Pause]")) {
      if (session->Output().find(kScore) != std::string::npos) break;  // the menu's pause
      session->Type(" ");
    } else if (tail.ends_with("Your choice? ")) {
      session->Type("1");  // Insane: the computer players wait for nobody
    } else if (tail.ends_with("(Yes/No)")) {
      session->Type("n");  // the hand as text, to read it off the screen
    } else if (tail.ends_with("Which card: [  ]\b\b\b")) {
      session->Type(last_choice + "\r");
    } else {
      const TableView view = ReadTable(session->Screen());
      ASSERT_TRUE(view.top.has_value()) << session->Screen().Text();
      if (!view.my_turn) {
        session->Type(" ");
      } else if (const auto card = PlayableCard(view)) {
        last_choice = *card;
        ++cards_laid;
        session->Type("p");
      } else {
        ++cards_drawn;
        session->Type("d");
      }
    }
  }
  const std::string& out = session->Output();
  EXPECT_NE(out.find(" is the winner!"), std::string::npos);
  EXPECT_NE(out.find("Your score this game is "), std::string::npos);
  EXPECT_GT(cards_laid, 0);
  // The pause after the game, the menu again, and out.
  session->Type(" ");
  ASSERT_TRUE(
      session->WaitUntil([&] { return PlainTail(session->Output()).ends_with("[**] MAIN MENU: "); },
                         std::chrono::milliseconds(5000)))
      << session->Screen().Text();
  session->Type("q");
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(session->Screen().Contains("Thank you JOHN SMITH for playing Championship Kerblo!"));
  RecordProperty("cards_laid", cards_laid);
  RecordProperty("cards_drawn", cards_drawn);
  RecordProperty("steps", steps);
}

}  // namespace
}  // namespace kerblo::testing
