// The exit codes the programs end with, in one table: what tells a board's
// batch file, the launcher or a script why a program ended. A file operation
// that fails where nothing can carry on ends the program with its DOS error
// number instead (platform/dos_error.h).
#pragma once

#include "platform/dos_error.h"

namespace kerblo {

// The game: the visit ended, whatever the reason, or the usage was shown.
inline constexpr int kExitOk = 0;
// The door file: it would not open, was not in its format, or named no port.
inline constexpr int kExitDoorFileNotOpened = 1;
inline constexpr int kExitDoorFileFormat = 2;
inline constexpr int kExitDoorFileComport = 3;
// The command line's port is not a number from 1 to 4.
inline constexpr int kExitBadPortArgument = 5;
// The player record file could not be read or created.
inline constexpr int kExitRecordFileFailed = 100;
// The local console would not take a text: DOS's write fault. The game and
// the launcher end with it alike.
inline constexpr int kExitLocalWriteFault = kDosWriteFault;
// The caller's line did not open; the launcher then offers another port.
inline constexpr int kExitPortNotOpened = 255;

// kerblo-server: it stopped when told to (kExitOk), it could not start or its
// poll failed, or its command line or settings file would not read.
inline constexpr int kExitServerFailed = 1;
inline constexpr int kExitServerSettings = 2;
// A visit's process that ended before its door: the caller was refused, went,
// or the door could not be started.
inline constexpr int kVisitEndedEarly = 250;

// kerblo-sysop: the command was carried out (kExitOk), it failed and changed
// nothing, its command line would not read, or the check found problems that
// are still there.
inline constexpr int kExitSysopFailed = 1;
inline constexpr int kExitSysopUsage = 2;
inline constexpr int kExitSysopProblems = 3;

// kerblo-league: the command was carried out (kExitOk), it failed, its
// command line would not read, its settings file would not read, or a toss
// set at least one file aside.
inline constexpr int kExitLeagueFailed = 1;
inline constexpr int kExitLeagueUsage = 2;
inline constexpr int kExitLeagueSettings = 3;
inline constexpr int kExitLeagueSetAside = 4;

}  // namespace kerblo
