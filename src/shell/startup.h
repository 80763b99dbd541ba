// The game program's main line: the command line, the door file, the greeting,
// the visit, and leaving the door with the exit code for whoever started it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "doorfile/door_file.h"
#include "platform/exit_codes.h"
#include "platform/outcome.h"
#include "shell/command_line.h"
#include "terminal/window_size.h"

namespace kerblo {

inline constexpr const char* kReleaseDate = "[1992.09.10]";

// The pieces of the visit that live in other parts of the program, wired by
// main. Every hook but read_door_file may be left empty: its step is skipped.
// A hook that returns an Outcome tells the exit code a failure ends the
// program with (100, or the DOS error of a failed file operation).
struct DoorHooks {
  std::function<DoorFileResult(const std::string& path, DoorInfo& info)> read_door_file;
  // Opens the caller's line and attaches it to the console; false: not opened.
  std::function<bool(Door& door, std::uint16_t port, std::int32_t speed)> open_port;
  // Why the last open_port failed, when there is more to tell the sysop than
  // that the port did not open; empty otherwise.
  std::function<std::string()> port_error;
  // Releases the line with DTR kept up, so that the modem holds the call.
  std::function<void(Door& door)> close_port;
  // The caller's window as the line reports it, asked once after the "Active
  // at" line and before the introduction (it may send what is written so far
  // and wait a moment for the answer); nullopt: not known.
  std::function<std::optional<WindowSize>(Door& door)> caller_window;
  std::function<Outcome(Door& door)> load_player;
  // Runs until the caller leaves; a failure is a file failure that ends the
  // program.
  std::function<Outcome(Door& door)> main_menu;
  std::function<Outcome(Door& door)> save_player;
  std::function<Outcome(Door& door)> write_bulletins;
};

// Runs the whole program on the command line read and returns its exit code. Sysop-only texts go to
// the local screen's direct console, as plain lines until the visit takes the local screen over;
// from "Active at" on everything goes through the door console.
int RunDoor(const CommandLine& command, Door& door, const DoorHooks& hooks);

// The usage text, on the direct console of the local screen. False when the
// terminal did not take all of it.
bool ShowUsage(LocalScreen& screen);

// Leaving the door once the visit is over: the reason's lines, the record, the
// goodbye, the line released (when port_open) and the bulletins. Returns the
// exit code.
int LeaveDoor(Door& door, const DoorHooks& hooks, bool port_open);

// The line that tells a caller whose window is narrower or shorter than the
// game's 80 x 25 screen what size it is; empty for a window big enough, or of
// unknown size (0 in a dimension is unknown).
std::string WindowSizeNote(const WindowSize& window);

// The lines for ExitReason, written through the door console.
void WriteLeavingLines(Door& door);

// The last step of a visit, however it ended: the local terminal is handed back
// tidy, with the status rows gone and the cursor below the last text.
void LeaveLocalScreenTidy(LocalScreen& screen);

}  // namespace kerblo
