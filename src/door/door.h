// The state of one caller's visit and the context every dialogue of the door uses.
#pragma once

#include <cstdint>

#include "doorfile/door_info.h"
#include "terminal/clock.h"
#include "terminal/door_console.h"

namespace kerblo {

inline constexpr std::int32_t NoLimit = 90000;

// Why the watchdog sends the caller back; the leaving lines are chosen by it.
enum class ExitReasonCode : std::uint8_t {
  kNone = 0,
  kCarrier = 1,     // carrier lost
  kTwoMinutes = 2,  // two minutes or less left
  kInactivity = 3,  // no key for more than 120 seconds
  kTimeLimit = 4,   // the door's own time limit governs
  kSysop = 5,       // the sysop pressed F8
};

struct DoorState {
  bool LauncherMode = false;  // started by the local launcher
  std::int32_t MinutesLimit = NoLimit;
  bool LeaveNow = false;
  ExitReasonCode ExitReason = ExitReasonCode::kNone;
  bool SysopAbort = false;
  // The last carrier test found the line gone: no rule may keep the caller then.
  bool CarrierLost = false;
  // A signal asked the visit to end (hang-up of the terminal, SIGINT, SIGTERM).
  bool EndRequested = false;
  bool MenuShown = false;
  // The program-wide time pair for the status line: refreshed by the main menu
  // and by every poll of a key wait.
  std::int32_t TimeOn = 0;
  std::int32_t TimeLeft = 0;
};

// Everything the door's dialogues reach: passed by reference, owned by main.
struct Door {
  DoorConsole& console;
  Clock& clock;
  Waiter& waiter;
  DoorInfo& info;
  DoorState& state;
};

}  // namespace kerblo
