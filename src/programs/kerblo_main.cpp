// The door game program: builds the Linux pieces, the local screen and the door
// console, wires the other parts of the visit into the start-up, and returns the
// exit code through this one path.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/random.h"
#include "cards/table.h"
#include "doorfile/door_file.h"
#include "help/text_pager.h"
#include "platform/inherited_descriptor.h"
#include "platform/line_device_open.h"
#include "platform/line_device_wake.h"
#include "platform/local_outputs.h"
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
#include "table/game.h"
#include "table/game_loop.h"
#include "terminal/ansi.h"
#include "terminal/caller_keys.h"
#include "terminal/caller_terminal.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"
#include "terminal/serial_port.h"
#include "terminal/telnet_line_device.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The caller is on standard input and output when the port named on the command
// line is set to "stdio": then the local screen stays silent, the sysop's lines
// go to standard error and there are no local keys.
bool CallerOnStandardIo(const std::vector<std::string>& args, const kerblo::PortLines& ports) {
  if (args.size() < 2) return false;
  const auto port = kerblo::ReadWholeNumber(args[1], 1, 4);
  if (!port) return false;
  return ports.Of(static_cast<int>(*port)) == "stdio";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kerblo;
  // A closed standard descriptor left closed would become the next file opened,
  // and the screen's output would go into it.
  if (const Outcome standard = SafeStandardDescriptors(); !standard.Ok()) {
    std::fprintf(stderr, "kerblo: the standard descriptors cannot be kept open (DOS error %d)\n",
                 standard.ExitCode);
    return standard.ExitCode;
  }
  InstallSignalHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The door file is read before the door opens a descriptor of its own: a
  // DOOR32.SYS names the caller's line as a descriptor the board left open, and
  // only one it left open may pass as open. KERBLO_COM<N> then decides nothing.
  // Every open of the program's files goes through its one sharing state.
  // A relative door-file path the board's directory does not hold is looked for
  // in the node directory a Synchronet board names.
  ShareState share;
  DoorInfo door_file_info;
  std::optional<DoorFileResult> door_file;
  const char* sbbs_node = std::getenv("SBBSNODE");
  const std::string node_directory = sbbs_node != nullptr ? sbbs_node : "";
  if (ParseCommandLine(args).action == CommandLine::Action::kRun) {
    door_file =
        FindAndReadDoorFile(args[0], node_directory, door_file_info, share, DescriptorIsOpen);
  }
  const bool line_from_file = door_file && door_file->ok && door_file_info.LineFromFile;
  const PortLines port_lines = ReadPortLines();
  const bool caller_on_stdio = !line_from_file && CallerOnStandardIo(args, port_lines);
  const char* term_value = std::getenv("KERBLO_CALLER_TERM");
  const std::string caller_term_text = term_value != nullptr ? term_value : "";
  const std::optional<CallerTerminal> caller_term = ParseCallerTerminal(caller_term_text);

  TerminalOutput output(kStandardOutput);
  TerminalOutput errors(kStandardError);
  const bool utf8 = UsesUtf8Locale();
  const LocalOutputs local = ChooseLocalOutputs(caller_on_stdio, utf8, output, errors);
  std::optional<RawTerminal> raw;
  std::unique_ptr<Keyboard> keyboard;
  TerminalKeyboard* local_keys = nullptr;
  // The terminal on standard input (the sysop's, or the caller's line on stdio)
  // is raw from here to the very end: a line on stdio hands it back in this raw
  // mode, and its own modes return only after every leaving step, so that no key
  // typed while the door leaves can stop it.
  raw.emplace(kStandardInput);
  if (caller_on_stdio) {
    keyboard = std::make_unique<NoKeyboard>();
  } else {
    auto keys = std::make_unique<TerminalKeyboard>(kStandardInput);
    local_keys = keys.get();
    keyboard = std::move(keys);
  }
  // The terminal is cleared for the model only when the visit begins.
  LocalScreen screen(local.screen, utf8, local.lines);
  // The serial rings are ready before the console; the receiver raises the wake
  // so that a key from the caller ends the main line's poll at once.
  EventFdWake line_wake;
  SerialPort serial;
  // The caller's line as the door console sees it: the bytes translated for
  // the caller's terminal on the way out, the caller's keys decoded on the
  // way in.
  Utf8CallerLine utf8_line(serial);
  AnsiCallerLine ansi_line(serial);
  Line* terminal_line = &serial;
  if (caller_term == CallerTerminal::kUtf8) terminal_line = &utf8_line;
  if (caller_term == CallerTerminal::kAnsi) terminal_line = &ansi_line;
  CallerKeyLine caller_line(*terminal_line, MonotonicMs);
  TelnetLineDevice* telnet_line = nullptr;
  DoorConsole console(screen, *keyboard);
  SystemClock clock;
  PollWaiter waiter(local_keys);
  waiter.WatchPendingKeys([&caller_line] { return caller_line.MsUntilDue(); });
  DoorInfo info;
  DoorState state;
  Door door{console, clock, waiter, info, state};
  waiter.RegisterWake(line_wake);

  // The card table and the caller's record live for the whole visit: the series
  // total and the look of the graphic cards carry over from game to game. The
  // record file and the bulletins lie in the current directory.
  Table table;
  Random random;
  PlayerRecord player;
  Game game{door, table, random, player};
  const RecordFiles record_files{"", share};

  MenuHooks menu;
  menu.play_game = [&game] { PlayGame(game); };
  menu.view_rankings = [&door, &record_files, &player] {
    return ViewRankings(door, record_files, player).ExitCode;
  };
  menu.view_text_file = [&door, &share](const std::string& name, std::uint8_t lines_per_page) {
    ViewTextFile(door, name, lines_per_page, share);
  };

  DoorHooks hooks;
  hooks.read_door_file = [&door_file, &door_file_info, &share, &node_directory](
                             const std::string& path, DoorInfo& into) {
    if (!door_file) {
      return FindAndReadDoorFile(path, node_directory, into, share, DescriptorIsOpen);
    }
    if (door_file->ok) into = door_file_info;
    return *door_file;
  };
  std::string port_problem;
  hooks.port_error = [&port_problem] { return port_problem; };
  hooks.open_port = [&](Door& d, std::uint16_t port, std::int32_t speed) {
    if (!caller_term) {
      port_problem = "KERBLO: KERBLO_CALLER_TERM=\"" + caller_term_text +
                     "\" is none of ansi-bbs, ansi and utf8.";
      return false;
    }
    PortOpening opening;
    opening.wake = &line_wake;
    // A signal ends the visit: output to the line no longer waits, and on a
    // line without modem lines a hang-up signal is the carrier gone.
    opening.options.end_on_signals = true;
    // A DOOR32.SYS names the line, or none for a caller at the board's console.
    if (d.info.LineFromFile && d.info.LineName.empty()) return true;
    const bool opened = d.info.LineFromFile
                            ? OpenPortOn(serial, d.info.LineName, speed, 'N', 8, 1, opening)
                            : OpenPortOn(serial, port_lines.Of(port), speed, 'N', 8, 1, opening);
    if (!opened) {
      // The sysop's line below "Unable to open port": why, in the line's own words.
      if (!opening.error.empty()) port_problem = "KERBLO: " + opening.error + ".";
      return false;
    }
    telnet_line = opening.telnet;
    d.console.AttachLine(&caller_line);
    // A local caller on stdio sits at the BBS's console, which is the line.
    d.console.SetLineIsLocalConsole(caller_on_stdio);
    return true;
  };
  hooks.caller_window = [&telnet_line](Door&) -> std::optional<WindowSize> {
    // A telnet client answers the opening question at once when it answers at
    // all; one that does not is not waited on for long.
    constexpr std::chrono::milliseconds kWindowAnswerWait(500);
    if (telnet_line == nullptr) return std::nullopt;
    return telnet_line->WaitForWindowSize(kWindowAnswerWait);
  };
  hooks.close_port = [&](Door& d) {
    telnet_line = nullptr;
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

  const int exit_code = RunDoor(args, door, hooks);
  serial.ClosePort(false);  // already released on every way out; the terminal is last
  raw->RestoreForGood();
  return exit_code;
}
