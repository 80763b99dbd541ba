// Fireside, the local launcher: asks the player's name, tests the screen's
// colours, writes FIRESIDE.SYS and runs the game in launcher mode, offering
// another port when the game ends with exit code 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/launcher_io.h"
#include "platform/exit_codes.h"

namespace kerblo {

inline constexpr char kLauncherDoorFile[] = "FIRESIDE.SYS";
// The game program, from the current directory unless fireside plays from an
// installed copy, and the name messages show.
inline constexpr char kGamePath[] = "./kerblo";
inline constexpr char kGameName[] = "kerblo";
inline constexpr char kLauncherModeArgument[] = "@Fireside";
// The longest name line the keyboard takes: what fits after "Enter your name: ".
inline constexpr std::size_t kNameLineLength = 62;

// The pieces of the launcher that main wires: the screen, the keys, the store of
// the door file and the runner of the game.
struct LauncherHooks {
  LauncherScreen& screen;
  LauncherKeys& keys;
  DoorFileStore& store;
  GameRunner& runner;
  // The game program to run: ./kerblo, or an installed one (see game_place.h).
  std::string game_path = kGamePath;
};

// Runs the launcher from its first screen to its closing line and returns the
// exit code: 0, a door file's failure code, or kExitLocalWriteFault. When the
// keyboard goes away, or Ctrl-C is pressed, the launcher ends at once with 0, as
// for an empty name.
int RunLauncher(LauncherHooks parts);

}  // namespace kerblo
