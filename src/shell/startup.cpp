// Start-up and leaving, step by step in the order the door must follow.
#include "shell/startup.h"

#include <string_view>

#include "door/watchdog.h"
#include "shell/command_line.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// One line of text on the sysop's direct console; false when the terminal did
// not take it.
bool SysopLine(LocalScreen& screen, std::string_view text = {}) {
  const bool text_written = screen.Write(text);
  // Write stands to the left of &&, so the line end goes out even when the text failed; the result
  // is true only if both were taken.
  return screen.Write("\r\n") && text_written;
}

// The && chain stops at the first line the console refuses. RunDoor calls this before it looks at
// the command line, so usage and bad-port runs show the version too.
bool WriteVersionLines(LocalScreen& screen) {
  screen.SetTextColor(PcColor::kWhite);
  screen.SetTextBackground(0);
  return SysopLine(screen) && SysopLine(screen, "Championship Kerblo version 1.00") &&
         SysopLine(screen, std::string("Release Date: ") + kReleaseDate);
}

// Port 2 at 38400 gives "2:38400,N,8,1."; the callers put "COM" in front. This is PortBps, the
// speed the port is opened at, while "Active at" shows ConnectBps.
std::string PortSettings(const DoorInfo& info) {
  return std::to_string(info.PortNumber) + ":" + std::to_string(info.PortBps) + ",N,8,1.";
}

void WriteIntroduction(DoorConsole& console) {
  static constexpr const char* kIntroduction[] = {
      "You break the reins of this reality, and run up the stairs to a small",
      "loft above a garage.  Upon entering the door, you smell the pungent odor",
      "of burning garlic chicken, a speciality of your Aunt Bertha.  You also smell",
      "the sour-sweet smell of witch-hazel, a sure sign that Fast Eddie is here.",
      "You enter the smoke filled room, and come to a table with 3 people sitting",
      "at it.  Your Aunt Bertha, Fast Eddie, and a person who introduces themself",
      "as Sam, invite you to sit at the empty chair at the table.  By looking at the",
      "cards you realize this is no ordinary card game, but Championship Kerblo!",
  };
  console.DoorNewLine();
  console.DoorColor(PcColor::kLightCyan);
  for (const char* line : kIntroduction) console.DoorWriteLn(line);
}

void WriteWelcome(DoorConsole& console, const DoorInfo& info) {
  console.DoorNewLine();
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite("Welcome ");
  console.DoorColor(PcColor::kLightBlue);
  console.DoorWrite(info.CallerName);
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite(" to Championship KERBLO! (1.00) ");
  console.DoorColor(PcColor::kLightGrey);
  console.DoorWriteLn(kReleaseDate);
  console.DoorNewLine();
}

// The first words take the light cyan that Visit has just set. RunDoor derives local mode from a
// ConnectBps of 0, so a local caller reads CONSOLE instead of a speed of 0.
void WriteActiveAt(DoorConsole& console, const DoorInfo& info) {
  console.DoorWrite("Active at ");
  console.DoorColor(PcColor::kLightBlue);
  console.DoorWrite(console.LocalMode() ? std::string("CONSOLE") : NumberText(info.ConnectBps));
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite(" on Node ");
  console.DoorColor(PcColor::kLightBlue);
  console.DoorWriteLn(NumberText(info.NodeNumber));
}

// The caller's window, asked once before the introduction: a known dimension
// below the game's screen gets its note; later reports change nothing.
std::string CallerWindowNote(Door& door, const DoorHooks& hooks) {
  // No question is put where there is no caller's line to answer it: for a local caller, or in
  // launcher mode, where RunDoor opens no port. A window that stays unknown gives an empty note,
  // which Visit skips.
  if (!hooks.caller_window || door.console.LocalMode() || door.state.LauncherMode) return {};
  const std::optional<WindowSize> window = hooks.caller_window(door);
  return window ? WindowSizeNote(*window) : std::string();
}

// Ends the program after a fatal failure once the line is open: the line is
// released with DTR up first, so that the board keeps the caller.
int FatalWithPortOpen(Door& door, const DoorHooks& hooks, bool port_open, int code) {
  // The code is handed straight back so that callers can return this call. The hook runs only when
  // port_open is true, so the same path serves launcher mode, where nothing was opened.
  if (port_open && hooks.close_port) hooks.close_port(door);
  return code;
}

// From "Active at" to the end of the visit; returns the exit code.
int Visit(Door& door, const DoorHooks& hooks, bool port_open) {
  DoorConsole& console = door.console;
  console.DoorColor(PcColor::kLightCyan);
  if (!door.state.LauncherMode) WriteActiveAt(console, door.info);
  // Asked after the first line is written, so that a line that waits for the
  // client's answer can send that line first.
  const std::string window_note = CallerWindowNote(door, hooks);
  if (!window_note.empty()) {
    console.DoorColor(PcColor::kYellow);
    console.DoorWriteLn(window_note);
  }
  WriteIntroduction(console);
  WriteWelcome(console, door.info);

  if (hooks.load_player) {
    if (const Outcome loaded = hooks.load_player(door); !loaded.Ok()) {
      return FatalWithPortOpen(door, hooks, port_open, loaded.ExitCode);
    }
  }
  if (hooks.main_menu) {
    if (const Outcome visited = hooks.main_menu(door); !visited.Ok()) {
      return FatalWithPortOpen(door, hooks, port_open, visited.ExitCode);
    }
  }
  return LeaveDoor(door, hooks, port_open);
}

}  // namespace

void LeaveLocalScreenTidy(LocalScreen& screen) { screen.LeaveTidy(); }

// A dimension of 0 is unknown: it never counts as too small and is shown as "?". A 60 x 0 window
// gives "your window is 60 x ?.", 100 x 24 gets a note for its rows, and 80 x 25 or 0 x 0 gives an
// empty string.
std::string WindowSizeNote(const WindowSize& window) {
  constexpr int kGameColumns = 80;
  constexpr int kGameRows = 25;
  const bool narrow = window.columns != 0 && window.columns < kGameColumns;
  const bool short_window = window.rows != 0 && window.rows < kGameRows;
  if (!narrow && !short_window) return {};
  const auto dimension = [](std::uint16_t size) {
    return size == 0 ? std::string("?") : std::to_string(size);
  };
  return "Kerblo is drawn for 80 x 25; your window is " + dimension(window.columns) + " x " +
         dimension(window.rows) + ".";
}

bool ShowUsage(LocalScreen& screen) {
  static constexpr const char* kUsage[] = {
      "Usage:    KERBLO [path]filename.ext comport [minutes]",
      "",
      "Where:    [path]filename.exe - The path and filename for the DOOR.SYS",
      "                               format file.",
      "          comport            - Number from 1-4, corrosponding to Com1: to Com4:",
      "          minutes            - Maximum number of minutes user can be in Door.",
      "                               (Optional)",
      "",
      "Example:  KERBLO C:\\SF\\DOORS.SYS 2 30",
      "          This will cause KERBLO to load using the DOOR.SYS file located",
      "          in the SF directory.  KERBLO will use Com2:.  User can have 30",
      "          minutes Maximum upon entering door.",
  };
  screen.SetTextColor(PcColor::kLightGrey);
  bool written = SysopLine(screen);
  // After the first refused line, written stays false and no further line is tried; only the
  // colours are still set. RunDoor turns the result into the exit code.
  for (const char* line : kUsage) written = written && SysopLine(screen, line);
  screen.SetTextColor(PcColor::kLightCyan);
  written = written && SysopLine(screen) &&
            SysopLine(screen, "To play Kerblo without a BBS, just use Fireside!");
  screen.SetTextColor(PcColor::kLightGrey);
  return written;
}

void WriteLeavingLines(Door& door) {
  DoorConsole& console = door.console;
  // The reason is written in the colour already in force, and only the closing line is light red.
  // A null reason leaves just the closing line, as for a lost carrier.
  const auto back_to_bbs = [&console](const char* reason) {
    if (reason != nullptr) console.DoorWriteLn(reason);
    console.DoorColor(PcColor::kLightRed);
    console.DoorWriteLn("Returning you back to the BBS...");
  };
  switch (door.state.ExitReason) {
    case ExitReasonCode::kCarrier:
      back_to_bbs(nullptr);
      break;
    case ExitReasonCode::kTwoMinutes:
      back_to_bbs("[2 minutes left on BBS]");
      break;
    case ExitReasonCode::kInactivity:
      back_to_bbs("[2 minute inactivity]");
      break;
    // This case does not use back_to_bbs because in launcher mode the caller goes back to DOS, not
    // to a BBS.
    case ExitReasonCode::kTimeLimit:
      console.DoorWriteLn("[Time limit exceeded.]");
      console.DoorWriteLn(door.state.LauncherMode ? "Exiting to DOS..."
                                                  : "Returning you to the BBS...");
      break;
    case ExitReasonCode::kSysop:
      back_to_bbs("[Sysop Initiated Abort]");
      break;
    default:
      break;
  }
}

// The order matters: settle the reason, tell the caller, save the record, say goodbye, close the
// line, then write the bulletins. A failed save releases the line and ends here, without the
// goodbye or the bulletins.
int LeaveDoor(Door& door, const DoorHooks& hooks, bool port_open) {
  DoorState& state = door.state;
  DoorConsole& console = door.console;
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  // The minutes are not used; the call is made for the leaving state it may set, which the tests
  // below then see.
  CheckTime(door, time_on, time_left);
  if (state.EndRequested) {
    // Hung up or told to stop: leave as on a lost carrier, record saved.
    state.LeaveNow = true;
    state.ExitReason = ExitReasonCode::kCarrier;
  }
  // Coming last, the sysop's abort wins over a request to end, which in turn replaces any earlier
  // reason. With a time limit, EndRequested and SysopAbort all present, the reason is kSysop.
  if (state.SysopAbort) state.ExitReason = ExitReasonCode::kSysop;
  if (state.LeaveNow) WriteLeavingLines(door);
  console.DoorNewLine();
  console.DoorNewLine();
  // The caller has the reason before the record is saved, which may wait for
  // another node's hold on the file.
  console.DoorFlush();
  if (hooks.save_player) {
    if (const Outcome saved = hooks.save_player(door); !saved.Ok()) {
      return FatalWithPortOpen(door, hooks, port_open, saved.ExitCode);
    }
  }
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWriteLn("Thank you " + door.info.CallerName + " for playing Championship Kerblo!");
  console.DoorColor(PcColor::kLightGrey);
  console.DoorWriteLn("Championship Kerblo 1.00 has closed its table.  Come back soon!");
  // The goodbye has to come before this, since the hook wired in DoorStartup detaches the line
  // from the console.
  if (port_open && hooks.close_port) hooks.close_port(door);
  // The caller is already released, so he does not wait for the bulletins, and a failure returns
  // its code directly with no line left to close.
  if (hooks.write_bulletins) {
    if (const Outcome written = hooks.write_bulletins(door); !written.Ok()) {
      return written.ExitCode;
    }
  }
  return kExitOk;
}

// Everything that can refuse the run comes before the port is opened and may simply return. Once
// port_open is true, each early exit must go through FatalWithPortOpen or the line would stay
// open.
int RunDoor(const CommandLine& command, Door& door, const DoorHooks& hooks) {
  DoorConsole& console = door.console;
  LocalScreen& screen = console.Screen();
  DoorState& state = door.state;
  DoorInfo& info = door.info;

  // EndRequested is not among the fields cleared, so a request to stop that is already there still
  // counts in LeaveDoor.
  state.ExitReason = ExitReasonCode::kNone;
  state.LeaveNow = false;
  state.SysopAbort = false;
  state.CarrierLost = false;
  state.MenuShown = false;
  // A sysop's text the local console will not take ends the program at once.
  if (!WriteVersionLines(screen)) return kExitLocalWriteFault;

  if (command.action == CommandLine::Action::kBadPort) {
    if (!SysopLine(screen,
                   Cp437FromUtf8("■ Error in Comport number \"") + command.port_text + "\".")) {
      return kExitLocalWriteFault;
    }
    return kExitBadPortArgument;
  }
  // ParseCommandLine sets kUsage together with port_left_off, so after these two lines the run
  // goes on into the usage text below. "/?" with a valid port shows the usage without them.
  if (command.port_left_off) {
    if (!SysopLine(screen, Cp437FromUtf8("■ Comport left off of command line.")) ||
        !SysopLine(screen, Cp437FromUtf8("■ Displaying help."))) {
      return kExitLocalWriteFault;
    }
  }
  if (command.action == CommandLine::Action::kUsage) {
    return ShowUsage(screen) ? kExitOk : kExitLocalWriteFault;
  }
  // With "@Fireside" as the third argument both fields are settled at once: launcher mode is on,
  // and since the marker does not read as a number the limit becomes NoLimit.
  state.LauncherMode = command.launcher_mode;
  state.MinutesLimit = command.minutes_limit;

  // This hook is called without a test, unlike the others, so it must be set. It also fills info,
  // on which the steps below depend.
  const DoorFileResult read = hooks.read_door_file(command.door_file, info);
  if (!read.ok) {
    // A negative colour means that the message keeps the colour in force.
    if (read.message_color >= 0) screen.SetTextColor(read.message_color);
    if (!SysopLine(screen, read.message)) return kExitLocalWriteFault;
    if (!read.reason.empty() && !SysopLine(screen, read.reason)) return kExitLocalWriteFault;
    return read.exit_code;
  }
  // A door file found under another name or in another place is named, so that
  // the sysop knows which one the door took.
  if (!read.found.empty() && !SysopLine(screen, "KERBLO: Door file \"" + command.door_file +
                                                    "\" read from \"" + read.found + "\".")) {
    return kExitLocalWriteFault;
  }
  console.SetLocalMode(info.ConnectBps == 0);
  // A door file that names the line itself, or names no COM port, gives no COM
  // port: the command line's number stands in for it, as for a local caller.
  if (console.LocalMode() || info.LineFromFile || info.PortFromCommandLine) {
    info.PortNumber = command.port;
  }
  if (info.GraphicsMode != "GR") console.DoorToggleAnsi();

  // True means that open_port reported success, not that a line is attached: the hook in
  // DoorStartup also succeeds for a door file that names no line. close_port is called in that
  // case too.
  bool port_open = false;
  if (!state.LauncherMode && hooks.open_port) {
    if (!hooks.open_port(door, info.PortNumber, info.PortBps)) {
      if (!SysopLine(screen, "KERBLO: Unable to open port COM" + PortSettings(info))) {
        return kExitLocalWriteFault;
      }
      // Only a hook that gives a reason adds a second line. The port never opened, so these exits
      // have nothing to release.
      const std::string why = hooks.port_error ? hooks.port_error() : std::string();
      if (!why.empty() && !SysopLine(screen, why)) return kExitLocalWriteFault;
      return kExitPortNotOpened;
    }
    port_open = true;
    if (!SysopLine(screen, "KERBLO: Comport opened at COM" + PortSettings(info))) {
      return FatalWithPortOpen(door, hooks, port_open, kExitLocalWriteFault);
    }
  }
  bool written = true;
  if (state.LauncherMode) written = SysopLine(screen, "KERBLO: Fireside Mode Selected.");
  // ParseCommandLine turns a missing, unreadable or 0 limit into NoLimit, so those print nothing
  // here, while 30 is reported as 30 minutes.
  if (written && state.MinutesLimit < NoLimit) {
    written = screen.Write("KERBLO: Time Limit of " + std::to_string(state.MinutesLimit) +
                           " minute(s) in effect.");
  }
  // This ends the time limit's line, which was written without a line end; with no limit it leaves
  // a blank line instead.
  if (!written || !SysopLine(screen)) {
    return FatalWithPortOpen(door, hooks, port_open, kExitLocalWriteFault);
  }

  // The sysop's lines were written at the terminal's cursor; from here on the
  // local screen is the visit's.
  screen.TakeOver();
  // The code is kept until the screen has been left tidily, so this happens after a failed visit
  // as well. The returns above come before TakeOver and do not need it.
  const int code = Visit(door, hooks, port_open);
  LeaveLocalScreenTidy(screen);
  return code;
}

}  // namespace kerblo
