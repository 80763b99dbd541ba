// The main menu: the caller's resting place between games, from which the game,
// the rankings and the help text are reached and through which the caller leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "door/door.h"
#include "platform/outcome.h"

namespace kerblo {

// What the menu's choices run. main wires them, so the shell knows nothing of the
// card game, the records or the help viewer. A choice whose hook is empty is
// ignored like any other key. A failed Outcome is a file failure that must end
// the program.
struct MenuHooks {
  std::function<void()> play_game;
  std::function<Outcome()> view_rankings;
  std::function<void(const std::string& name, std::uint8_t lines_per_page)> view_text_file;
};

// The help file the H choice shows.
inline constexpr const char* kHelpFileName = "how2play.doc";

// Draws the menu and takes choices until the caller leaves (Q or LeaveNow).
// A failure is a file failure that ends the program, with its DOS error number.
Outcome MainMenu(Door& door, const MenuHooks& hooks);

// The line with the minutes used and left; nothing when the caller must leave.
void ShowTimeReport(Door& door);

// Reads one choice and carries it out. True when the caller leaves; file_error
// is then set when a choice failed on a file (0 otherwise).
bool MenuChoice(Door& door, const MenuHooks& hooks, int& file_error);

}  // namespace kerblo
