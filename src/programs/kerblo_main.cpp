// The door game program: builds the Linux pieces, the local screen and the door
// console, wires the other parts of the visit into the start-up, and returns the
// exit code through this one path.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/game.h"
#include "cards/game_loop.h"
#include "cards/random.h"
#include "cards/table.h"
#include "doorfile/door_file.h"
#include "help/text_pager.h"
#include "platform/line_device_open.h"
#include "platform/line_device_wake.h"
#include "platform/poll_waiter.h"
#include "platform/signals.h"
#include "platform/standard_fds.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_output.h"
#include "records/bulletins.h"
#include "records/player_record.h"
#include "records/rankings_view.h"
#include "records/record_file.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "terminal/ansi.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"
#include "terminal/serial_port.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The caller is on standard input and output when the port named on the command
// line is set to "stdio": then the local screen stays silent from the first
// line on and there are no local keys.
bool CallerOnStandardIo(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  const auto port = kerblo::ReadWholeNumber(args[1], 1, 4);
  if (!port) return false;
  const char* value = std::getenv(("KERBLO_COM" + std::to_string(*port)).c_str());
  return value != nullptr && std::string(value) == "stdio";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kerblo;
  SafeStandardDescriptors();
  InstallSignalHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool caller_on_stdio = CallerOnStandardIo(args);

  TerminalOutput output(kStandardOutput);
  const bool utf8 = UsesUtf8Locale();
  std::optional<RawTerminal> raw;
  std::unique_ptr<Keyboard> keyboard;
  TerminalKeyboard* local_keys = nullptr;
  if (caller_on_stdio) {
    keyboard = std::make_unique<NoKeyboard>();
  } else {
    raw.emplace(kStandardInput);
    auto keys = std::make_unique<TerminalKeyboard>(kStandardInput);
    local_keys = keys.get();
    keyboard = std::move(keys);
    // The screen model starts blank with the cursor at the top left: so does the
    // terminal.
    output.Emit(ansi::ClearScreen() + ansi::CursorTo(1, 1));
  }
  LocalScreen screen(caller_on_stdio ? nullptr : &output, utf8);
  // The serial rings are ready before the console; the receiver raises the wake
  // so that a key from the caller ends the main line's poll at once.
  EventFdWake line_wake;
  SerialPort serial;
  DoorConsole console(screen, *keyboard);
  SystemClock clock;
  PollWaiter waiter(local_keys);
  DoorInfo info;
  DoorState state;
  Door door{console, clock, waiter, info, state};
  waiter.Register(line_wake.Fd());

  // The card table and the caller's record live for the whole visit: the series
  // total and the look of the graphic cards carry over from game to game. The
  // record file and the bulletins lie in the current directory.
  Table table;
  Random random;
  PlayerRecord player;
  Game game{door, table, random, player};
  const RecordFiles record_files;

  MenuHooks menu;
  menu.PlayGame = [&game] { PlayGame(game); };
  menu.ViewRankings = [&door, &record_files, &player] {
    return ViewRankings(door, record_files, player).ExitCode;
  };
  menu.ViewTextFile = [&door](const std::string& name, std::uint8_t lines_per_page) {
    return ViewTextFile(door, name, lines_per_page);
  };

  DoorHooks hooks;
  hooks.read_door_file = ReadDoorFile;
  hooks.open_port = [&](Door& d, std::uint16_t port, std::int32_t speed) {
    PortOpening opening;
    opening.wake = &line_wake;
    // A signal ends the visit: output to the line no longer waits, and on a
    // line without modem lines a hang-up signal is the carrier gone.
    opening.options.end_on_signals = true;
    if (!OpenPort(serial, port, speed, 'N', 8, 1, opening)) return false;
    d.console.AttachLine(&serial);
    return true;
  };
  hooks.close_port = [&](Door& d) {
    d.console.AttachLine(nullptr);
    serial.ClosePort(false);  // DTR stays up: the modem keeps the call for the BBS
  };
  hooks.main_menu = [&menu](Door& visit) { return MainMenu(visit, menu); };
  hooks.load_player = [&record_files, &player](Door& visit) {
    return LoadPlayer(visit.console, record_files, visit.info.CallerName, player).ExitCode;
  };
  hooks.save_player = [&record_files, &player](Door&) {
    return SavePlayer(record_files, player).ExitCode;
  };
  hooks.write_bulletins = [&record_files](Door&) { return WriteBulletins(record_files).ExitCode; };

  return RunDoor(args, door, hooks);
}
