// Where fireside plays: the table of what it finds against where the game runs.
#include "launcher/game_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kerblo {
namespace {

// Checks ChooseGamePlace against made-up file trees instead of the real disk. Each row lists the
// paths that exist, the two environment values and fireside's own directory. The loop turns these
// into GamePlaceFacts, with a lookup in the row's set as the `exists` function. An installed tree
// counts only when both its program and its help text are found; otherwise the answer is the
// current directory, as it is when no usable home is known.
constexpr auto kNone = std::nullopt;
const GamePlace kHere{"./kerblo", "", ""};
// An installed tree under /usr, and one under /opt.
const std::set<std::string> kUsr{"/usr/bin/kerblo", "/usr/share/kerblo/how2play.doc"};
const std::set<std::string> kOpt{"/opt/k/bin/kerblo", "/opt/k/share/kerblo/how2play.doc"};

// For rows with the /usr tree, where the program and the help text stay the same and just the data
// directory depends on the environment.
GamePlace Installed(const std::string& data_directory) {
  return {"/usr/bin/kerblo", data_directory, "/usr/share/kerblo/how2play.doc"};
}

// `existing` is the row's whole disk: a path not listed there does not exist. For the two
// environment values, kNone means unset, which is kept apart from set but empty.
struct PlaceCase {
  const char* what;
  std::set<std::string> existing;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::string executable_directory;
  GamePlace expected;
};

// Works on its own copy of the set, so the shared kUsr stays as it is for the other rows.
std::set<std::string> With(std::set<std::string> paths, const std::string& more) {
  paths.insert(more);
  return paths;
}

TEST(GamePlace, ChoiceFollowsTheCurrentDirectoryTheEnvironmentAndTheInstalledTree) {
  // The rows for an incomplete tree leave out one of its two files and keep a good home, so the
  // missing file alone must cause the fallback.
  const PlaceCase cases[] = {
      {"a kerblo in the current directory wins over everything", With(kUsr, "./kerblo"), "/x/data",
       "/home/pat", "/usr/bin", kHere},
      {"XDG_DATA_HOME names the data home", kUsr, "/x/data", "/home/pat", "/usr/bin",
       Installed("/x/data/kerblo")},
      {"a trailing slash and dot parts are tidied", kUsr, "/x/./data/", "/home/pat", "/usr/bin/",
       Installed("/x/data/kerblo")},
      {"without XDG_DATA_HOME, ~/.local/share", kUsr, kNone, "/home/pat", "/usr/bin",
       Installed("/home/pat/.local/share/kerblo")},
      {"an empty XDG_DATA_HOME counts as unset", kUsr, "", "/home/pat", "/usr/bin",
       Installed("/home/pat/.local/share/kerblo")},
      {"a relative XDG_DATA_HOME is ignored", kUsr, "data", "/home/pat", "/usr/bin",
       Installed("/home/pat/.local/share/kerblo")},
      {"no home at all: the current directory, as ever", kUsr, kNone, kNone, "/usr/bin", kHere},
      {"a relative HOME is no home", kUsr, kNone, "pat", "/usr/bin", kHere},
      {"no kerblo beside fireside: not an installed tree",
       {"/usr/share/kerblo/how2play.doc"},
       "/x/data",
       "/home/pat",
       "/usr/bin",
       kHere},
      {"no installed help text (a build tree): not an installed tree",
       {"/usr/bin/kerblo"},
       "/x/data",
       "/home/pat",
       "/usr/bin",
       kHere},
      {"fireside's own directory unknown", kUsr, "/x/data", "/home/pat", "", kHere},
      {"another prefix: its kerblo and its share directory",
       kOpt,
       kNone,
       "/home/pat",
       "/opt/k/bin",
       {"/opt/k/bin/kerblo", "/home/pat/.local/share/kerblo", "/opt/k/share/kerblo/how2play.doc"}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    GamePlaceFacts facts;
    facts.xdg_data_home = c.xdg_data_home;
    facts.home = c.home;
    facts.executable_directory = c.executable_directory;
    // Paths are compared letter by letter. For "/usr/bin/" the lookup must therefore ask for
    // "/usr/bin/kerblo", without a doubled slash, or the tree would not be found. The function
    // refers to this row and is used within the same pass of the loop.
    facts.exists = [&c](const std::string& path) { return c.existing.count(path) > 0; };
    const GamePlace place = ChooseGamePlace(facts);
    EXPECT_EQ(place.game_path, c.expected.game_path);
    EXPECT_EQ(place.data_directory, c.expected.data_directory);
    EXPECT_EQ(place.installed_help, c.expected.installed_help);
  }
}

}  // namespace
}  // namespace kerblo
