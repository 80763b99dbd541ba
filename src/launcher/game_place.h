// Where fireside plays: beside a kerblo in the current directory, as a game
// directory set up by hand is, or, for an installed copy, in the player's own
// data directory with the kerblo installed beside fireside and the installed
// help text. The choice is made from plain facts, so it can be tested alone.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kerblo {

// What the choice is made from.
struct GamePlaceFacts {
  std::optional<std::string> xdg_data_home;  // $XDG_DATA_HOME, when set
  std::optional<std::string> home;           // $HOME, when set
  std::string executable_directory;          // fireside's own directory; empty when unknown
  // Whether a path (relative to the current directory, or absolute) exists.
  std::function<bool(const std::string& path)> exists;
};

struct GamePlace {
  // The program to run: ./kerblo, or the installed kerblo's absolute path.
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

// ./kerblo in the current directory when it exists. Otherwise, when fireside
// lies in an installed tree (kerblo beside it and the help text in
// ../share/kerblo), that kerblo, played in $XDG_DATA_HOME/kerblo, or in
// ~/.local/share/kerblo when XDG_DATA_HOME is unset, empty or not absolute.
// With no installed tree or no home, ./kerblo as ever (the launcher then
// reports the missing game).
GamePlace ChooseGamePlace(const GamePlaceFacts& facts);

}  // namespace kerblo
