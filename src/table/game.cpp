// The engine's voice at the door.
#include "table/game.h"

#include "door/prompts.h"

namespace kerblo {

void DoorVoice::Pause() { PauseForKey(door_); }

}  // namespace kerblo
