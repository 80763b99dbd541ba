// ChooseGamePlace: the launcher's choice of where the game runs.
#include "launcher/game_place.h"

#include <filesystem>

#include "launcher/launcher.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;

bool UsableDirectory(const std::optional<std::string>& value) {
  return value.has_value() && fs::path(*value).is_absolute();
}

}  // namespace

GamePlace ChooseGamePlace(const GamePlaceFacts& facts) {
  GamePlace here{kGamePath, "", ""};
  if (facts.local_game_exists || facts.executable_directory.empty() ||
      !facts.installed_game_exists) {
    return here;
  }
  fs::path data_home;
  if (UsableDirectory(facts.xdg_data_home)) {
    data_home = *facts.xdg_data_home;
  } else if (UsableDirectory(facts.home)) {
    data_home = fs::path(*facts.home) / ".local" / "share";
  } else {
    return here;
  }
  const fs::path programs = facts.executable_directory;
  GamePlace place;
  place.game_path = (programs / kGameName).lexically_normal().string();
  place.data_directory = (data_home / kDataDirectoryName).lexically_normal().string();
  place.installed_help =
      (programs / ".." / "share" / kDataDirectoryName / kHelpFileName).lexically_normal().string();
  return place;
}

}  // namespace kerblo
