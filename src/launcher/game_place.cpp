// ChooseGamePlace: the launcher's choice of where the game runs.
#include "launcher/game_place.h"

#include <filesystem>

#include "launcher/launcher.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;

// An empty value counts as unset, since an empty path is not absolute.
bool UsableDirectory(const std::optional<std::string>& value) {
  return value.has_value() && fs::path(*value).is_absolute();
}

}  // namespace

GamePlace ChooseGamePlace(const GamePlaceFacts& facts) {
  GamePlace here{kGamePath, "", ""};
  // A game in the current directory wins, even over a complete installed tree.
  if (facts.exists(kGamePath) || facts.executable_directory.empty()) return here;

  const fs::path programs = facts.executable_directory;
  const std::string game = (programs / kGameName).lexically_normal().string();
  // Normalising works on the text alone: programs in /usr/bin give /usr/share/kerblo/how2play.doc,
  // with no symbolic link resolved.
  const std::string help =
      (programs / ".." / "share" / kDataDirectoryName / kHelpFileName).lexically_normal().string();
  // Both must exist; a game without its help text does not count as installed.
  if (!facts.exists(game) || !facts.exists(help)) return here;

  fs::path data_home;
  if (UsableDirectory(facts.xdg_data_home)) {
    data_home = *facts.xdg_data_home;
  } else if (UsableDirectory(facts.home)) {
    data_home = fs::path(*facts.home) / ".local" / "share";
  } else {
    return here;
  }
  return {game, (data_home / kDataDirectoryName).lexically_normal().string(), help};
}

}  // namespace kerblo
