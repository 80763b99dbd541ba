// The three small dialogues: a pause, a bracketed line input, a yes/no question.
#pragma once

#include <cstdint>
#include <string>

#include "door/door.h"

namespace kerblo {

void PauseForKey(Door& door);
std::string ReadLine(Door& door, std::uint8_t max_len, bool masked);
bool AskYesNo(Door& door);

}  // namespace kerblo
