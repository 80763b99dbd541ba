// The sysop's two status lines at the bottom of the local screen.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace kerblo {

// level is the number of the level in play, 1 Insane to 4 Novice, or 0 outside
// a game (the card table passes LevelIndex of its Level).
void ShowStatusLine(Door& door, std::int32_t time_on, std::int32_t time_left, int level);

}  // namespace kerblo
