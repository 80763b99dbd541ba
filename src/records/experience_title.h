// The title a player's experience earns, shown beside the experience rankings.
#pragma once

#include <cstdint>
#include <string_view>

namespace kerblo {

// Every experience value from 0 to 65,535 has a title.
std::string_view ExperienceTitle(std::uint16_t experience);

}  // namespace kerblo
