// Where fireside plays: beside a kerblo in the current directory, as a game
// directory set up by hand is, or, for an installed copy, in the player's own
// data directory with the kerblo installed beside fireside and the installed
// help text. The choice is made from plain facts, so it can be tested alone.
#pragma once

#include <optional>
#include <string>

namespace kerblo {

// What the choice is made from.
struct GamePlaceFacts {
  bool local_game_exists = false;              // ./kerblo is there
  std::optional<std::string> xdg_data_home;    // $XDG_DATA_HOME, when set
  std::optional<std::string> home;             // $HOME, when set
  std::string executable_directory;            // fireside's own directory; empty when unknown
  bool installed_game_exists = false;          // kerblo is there, in that directory
};

struct GamePlace {
  // The program to run; relative to the directory the game runs in.
  std::string game_path;
  // The per-user data directory to make and play in; empty: the current one.
  std::string data_directory;
  // The installed help text, to be linked into the data directory.
  std::string installed_help;
};

// The directory below the data home that holds the game's files.
inline constexpr char kDataDirectoryName[] = "kerblo";
// The help text's name, in the game's directory and where it is installed.
inline constexpr char kHelpFileName[] = "how2play.doc";

// ./kerblo in the current directory when it exists, or when no installed copy
// and no data directory can be found (then the launcher reports the missing
// game as ever). Otherwise the kerblo beside fireside, in
// $XDG_DATA_HOME/kerblo, or ~/.local/share/kerblo when XDG_DATA_HOME is unset,
// empty or not an absolute path.
GamePlace ChooseGamePlace(const GamePlaceFacts& facts);

}  // namespace kerblo
