// The sysop's two status lines at the bottom of the local screen.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace kerblo {

void ShowStatusLine(Door& door, std::int32_t time_on, std::int32_t time_left, int level);

}  // namespace kerblo
