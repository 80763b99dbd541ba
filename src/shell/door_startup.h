// The door's start-up: one visit wired from the command line, read once, and
// the door file, read before the door opens anything, to the exit code. main
// hands it what it read of the environment and the pieces that speak to Linux;
// the tests hand it fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cards/random.h"
#include "cards/table.h"
#include "door/door.h"
#include "doorfile/door_file.h"
#include "platform/line_device_posix.h"
#include "platform/outcome.h"
#include "records/league_rankings_view.h"
#include "records/player_record.h"
#include "records/presence_file.h"
#include "records/record_file.h"
#include "records/visit_record.h"
#include "sharedfile/shared_file.h"
#include "shell/command_line.h"
#include "terminal/caller_keys.h"
#include "terminal/caller_terminal.h"
#include "terminal/door_console.h"
#include "terminal/keyboard.h"
#include "terminal/local_screen.h"
#include "terminal/serial_port.h"
#include "terminal/window_size.h"

namespace kerblo {

// What main reads from the environment, once, for the start-up.
struct StartupSettings {
  std::string node_directory;  // $SBBSNODE: a relative door-file path is looked for there too
  std::string caller_term;     // $KERBLO_CALLER_TERM as set, empty when unset
  // $KERBLO_CALLER_WINDOW ("COLUMNSxROWS"): the caller's window as the program
  // that started the door knows it, for a line that cannot report one itself.
  std::string caller_window;
  // $KERBLO_CALLER_PROTOCOL: "rlogin" when the descriptor line (fd:<n>, or a
  // DOOR32.SYS of kind 1) is an rlogin connection past its handshake; empty
  // when unset.
  std::string caller_protocol;
  PortLines port_lines;  // the lines of ports 1 to 4 (KERBLO_COM<N>)
  // Standard input and output are a terminal someone can play at: a DOOR32.SYS
  // caller at the board's console (kind 0) plays there.
  bool console = true;
  // Where KERBLO.DAT and the bulletins lie: empty for the current directory.
  std::string record_directory;
  // The system's clock in seconds since the epoch, UTC, for how old the
  // league's standings are; unset, they are never said to be old.
  std::function<std::int64_t()> utc_now;
  // For the visit's line in KERBLO.WHO: this process and when it began
  // (seconds since the epoch).
  std::int32_t process_id = 0;
  std::int64_t started_at = 0;
};

// How the door reaches the caller's line on this system.
class DoorLines {
 public:
  virtual ~DoorLines() = default;
  // A DOOR32.SYS may name only a descriptor the board left open.
  virtual bool DescriptorIsOpen(int fd) = 0;
  // Opens the line name names (a KERBLO_COM<N> value, or the line a DOOR32.SYS
  // names) at speed, 8N1, onto serial, raising the line's wake on every byte.
  // False, with why in error, when it does not open; window is where a line
  // that reports the caller's window (telnet, rlogin) reports it, else null.
  virtual bool Open(SerialPort& serial, const std::string& name, std::int32_t speed,
                    std::string& error, WindowReport*& window) = 0;
  // A steady clock in milliseconds: how long a lone ESC has waited.
  virtual std::int64_t NowMs() = 0;
};

class DoorStartup {
 public:
  // args: the arguments after the program's name. The door file is read here,
  // before the door opens a descriptor of its own, so that a DOOR32.SYS can
  // name a descriptor the board left open. Every open of the program's files
  // goes through share.
  DoorStartup(const std::vector<std::string>& args, StartupSettings settings, DoorLines& lines,
              ShareState& share);
  DoorStartup(const DoorStartup&) = delete;
  DoorStartup& operator=(const DoorStartup&) = delete;

  // The caller is on standard input and output: the command line's port is set
  // to "stdio" and no door file names the line. The local screen then stays
  // silent, the sysop's lines go to the sysop's log and there are no local keys.
  bool CallerOnStandardIo() const { return caller_on_stdio_; }
  // The caller's node as the door file gives it; none when no door file was read.
  std::optional<std::uint16_t> Node() const {
    if (!door_file_ || !door_file_->ok) return std::nullopt;
    return door_file_info_.NodeNumber;
  }

  // The longest the wait may sleep before a pending ESC from the caller must be
  // settled, in milliseconds; -1 when none is pending.
  int MsUntilKeyDue() { return caller_line_.MsUntilDue(); }

  // Runs the visit on the local screen, keyboard, clock and waiter main built
  // and returns the exit code. The caller's line is released on every way out.
  int Run(LocalScreen& screen, Keyboard& keyboard, Clock& clock, Waiter& waiter);

 private:
  Line& TerminalLine();

  CommandLine command_;
  StartupSettings settings_;
  DoorLines& lines_;
  ShareState& share_;
  DoorInfo door_file_info_;
  std::optional<DoorFileResult> door_file_;
  bool caller_on_stdio_ = false;
  // A DOOR32.SYS of kind 0 (a caller at the board's console) with no console
  // to play at, and the line KERBLO_COM<N> names: the caller is at that line.
  bool console_on_port_line_ = false;
  // A DOOR32.SYS of kind 0 with no KERBLO_COM<N> and no console to play at.
  bool console_missing_ = false;
  std::optional<CallerTerminal> caller_term_;

  // The caller's line as the door console sees it: the bytes translated for
  // the caller's terminal on the way out, the caller's keys decoded on the way
  // in. The serial rings are ready before the console.
  SerialPort serial_;
  Utf8CallerLine utf8_line_{serial_};
  AnsiCallerLine ansi_line_{serial_};
  CallerKeyLine caller_line_;
  WindowReport* window_line_ = nullptr;
  std::string port_problem_;

  // The card table and the caller's record live for the whole visit: the series
  // total and the look of the graphic cards carry over from game to game.
  Table table_;
  Random random_;
  VisitRecord player_;
  PresenceSlot presence_;  // the visit's slot in KERBLO.WHO, from the load to the last save
  RecordFiles record_files_;
  LeagueFiles league_files_;  // read again each time the rankings are viewed
};

}  // namespace kerblo
