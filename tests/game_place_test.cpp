// Where fireside plays: the table of what it finds against where the game runs.
#include "launcher/game_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kerblo {
namespace {

// Feeds ChooseGamePlace a table of surroundings and compares the three paths it returns: the game
// to run, its data directory and the installed help. Each row gives the facts as ready values, so
// the test itself reads no environment variable and creates no file. The rows fall into two
// groups, those answered by kHere and those that expect an installed copy, where the game and help
// paths follow fireside's own directory and the data path follows XDG_DATA_HOME or HOME.
struct PlaceCase {
  const char* what;
  GamePlaceFacts facts;
  GamePlace expected;
};

constexpr auto kNone = std::nullopt;
// Playing in place leaves the data directory and the help path empty; only the program is named.
const GamePlace kHere{"./kerblo", "", ""};

// Covers the rows whose executable directory is /usr/bin, so just the data directory varies:
// "/x/data" as data home gives "/x/data/kerblo".
GamePlace Installed(const std::string& data_directory) {
  return {"/usr/bin/kerblo", data_directory, "/usr/share/kerblo/how2play.doc"};
}

TEST(GamePlace, ChoiceFollowsTheCurrentDirectoryTheEnvironmentAndTheInstalledCopy) {
  // The facts are filled by position. The first flag is a kerblo in the current directory and the
  // last a kerblo beside fireside, so swapping the two would still compile and change what the
  // rows mean.
  const PlaceCase cases[] = {
      {"a kerblo in the current directory wins over everything",
       {true, "/x/data", "/home/pat", "/usr/bin", true},
       kHere},
      {"XDG_DATA_HOME names the data home",
       {false, "/x/data", "/home/pat", "/usr/bin", true},
       Installed("/x/data/kerblo")},
      {"a trailing slash and dot parts are tidied",
       {false, "/x/./data/", "/home/pat", "/usr/bin/", true},
       Installed("/x/data/kerblo")},
      {"without XDG_DATA_HOME, ~/.local/share",
       {false, kNone, "/home/pat", "/usr/bin", true},
       Installed("/home/pat/.local/share/kerblo")},
      {"an empty XDG_DATA_HOME counts as unset",
       {false, "", "/home/pat", "/usr/bin", true},
       Installed("/home/pat/.local/share/kerblo")},
      {"a relative XDG_DATA_HOME is ignored",
       {false, "data", "/home/pat", "/usr/bin", true},
       Installed("/home/pat/.local/share/kerblo")},
      {"no home at all: the current directory, as ever",
       {false, kNone, kNone, "/usr/bin", true},
       kHere},
      {"a relative HOME is no home",
       {false, kNone, "pat", "/usr/bin", true},
       kHere},
      {"no kerblo beside fireside: the current directory",
       {false, "/x/data", "/home/pat", "/usr/bin", false},
       kHere},
      {"fireside's own directory unknown: the current directory",
       {false, "/x/data", "/home/pat", "", true},
       kHere},
      {"another prefix: its kerblo and its share directory",
       {false, kNone, "/home/pat", "/opt/games/kerblo/bin", true},
       {"/opt/games/kerblo/bin/kerblo", "/home/pat/.local/share/kerblo",
        "/opt/games/kerblo/share/kerblo/how2play.doc"}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const GamePlace place = ChooseGamePlace(c.facts);
    EXPECT_EQ(place.game_path, c.expected.game_path);
    EXPECT_EQ(place.data_directory, c.expected.data_directory);
    EXPECT_EQ(place.installed_help, c.expected.installed_help);
  }
}

}  // namespace
}  // namespace kerblo
