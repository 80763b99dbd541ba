// The wiring of one visit: the door file read once, the caller's line opened
// through the system's lines, and the menu's choices, the record and the
// bulletins handed to the start-up's steps.
#include "shell/door_startup.h"

#include <chrono>
#include <utility>

#include "help/text_pager.h"
#include "records/bulletins.h"
#include "records/rankings_view.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "table/game.h"
#include "table/game_loop.h"

namespace kerblo {

DoorStartup::DoorStartup(const std::vector<std::string>& args, StartupSettings settings,
                         DoorLines& lines, ShareState& share)
    : command_(ParseCommandLine(args)),
      settings_(std::move(settings)),
      lines_(lines),
      share_(share),
      caller_term_(ParseCallerTerminal(settings_.caller_term)),
      caller_line_(TerminalLine(), [this] { return lines_.NowMs(); }),
      record_files_{settings_.record_directory, share_},
      league_files_(LeagueFilesIn(settings_.record_directory)) {
  // The door file may name the caller's line as a descriptor the board left
  // open; KERBLO_COM<N> then decides nothing.
  if (command_.action == CommandLine::Action::kRun) {
    door_file_ =
        FindAndReadDoorFile(command_.door_file, settings_.node_directory, door_file_info_, share_,
                            [this](int fd) { return lines_.DescriptorIsOpen(fd); });
  }
  // A DOOR32.SYS caller at the board's console (kind 0) plays at the door's
  // console: its standard descriptors, when the sysop says the caller is on
  // stdio. A board that gives the door no console (a board on Linux may write
  // kind 0 for every caller) has the caller on the line the sysop names, and
  // with none named nobody could play: the door does not start.
  const bool console_caller = door_file_ && door_file_->ok && door_file_info_.LineFromFile &&
                              door_file_info_.LineName.empty();
  const bool named_stdio = settings_.port_lines.IsSet(command_.port) &&
                           settings_.port_lines.Of(command_.port) == "stdio";
  if (console_caller && (!settings_.console || named_stdio)) {
    if (settings_.port_lines.IsSet(command_.port)) {
      door_file_info_.LineFromFile = false;
      door_file_info_.PortFromCommandLine = true;
      console_on_port_line_ = true;
    } else {
      console_missing_ = true;
    }
  }
  const bool line_from_file = door_file_ && door_file_->ok && door_file_info_.LineFromFile;
  caller_on_stdio_ = !line_from_file && !command_.port_left_off &&
                     command_.action != CommandLine::Action::kBadPort &&
                     settings_.port_lines.Of(command_.port) == "stdio";
}

Line& DoorStartup::TerminalLine() {
  if (caller_term_ == CallerTerminal::kUtf8) return utf8_line_;
  if (caller_term_ == CallerTerminal::kAnsi) return ansi_line_;
  return serial_;
}

int DoorStartup::Run(LocalScreen& screen, Keyboard& keyboard, Clock& clock, Waiter& waiter) {
  DoorConsole console(screen, keyboard);
  // A screen goes out in one write, not a write for every colour and word.
  console.SetGathering(true);
  DoorInfo info;
  DoorState state;
  Door door{console, clock, waiter, info, state};
  Game game{door, table_, random_, player_.current};
  game.visit_record = &player_;

  MenuHooks menu;
  menu.play_game = [&game] { PlayGame(game); };
  menu.view_rankings = [this, &door] {
    // The league is offered only while its settings and standings both read.
    const std::optional<LeagueView> league = LoadLeagueView(league_files_, share_);
    if (!league) return ViewRankings(door, record_files_, player_);
    const LeagueOffer offer{&*league, settings_.utc_now ? settings_.utc_now() : 0};
    return ViewRankings(door, record_files_, player_, offer);
  };
  menu.view_text_file = [this, &door](const std::string& name, std::uint8_t lines_per_page) {
    ViewTextFile(door, name, lines_per_page, share_);
  };

  DoorHooks hooks;
  hooks.read_door_file = [this](const std::string& path, DoorInfo& into) {
    if (!door_file_) {
      return FindAndReadDoorFile(path, settings_.node_directory, into, share_,
                                 [this](int fd) { return lines_.DescriptorIsOpen(fd); });
    }
    if (door_file_->ok) into = door_file_info_;
    return *door_file_;
  };
  hooks.port_error = [this] { return port_problem_; };
  hooks.open_port = [this](Door& d, std::uint16_t port, std::int32_t speed) {
    if (!caller_term_) {
      port_problem_ = "KERBLO: KERBLO_CALLER_TERM=\"" + settings_.caller_term +
                      "\" is none of ansi-bbs, ansi and utf8.";
      return false;
    }
    if (console_missing_) {
      port_problem_ =
          "KERBLO: DOOR32.SYS kind 0 names a caller at the board's console, and the "
          "door has none (no terminal on its standard input and output); set "
          "KERBLO_COM" +
          std::to_string(port) + " to the caller's line.";
      return false;
    }
    if (!settings_.caller_protocol.empty() && settings_.caller_protocol != "rlogin") {
      port_problem_ =
          "KERBLO: KERBLO_CALLER_PROTOCOL=\"" + settings_.caller_protocol + "\" is not rlogin.";
      return false;
    }
    // A DOOR32.SYS names the line, or none for a caller at the board's console.
    if (d.info.LineFromFile && d.info.LineName.empty()) return true;
    std::string name = d.info.LineFromFile ? d.info.LineName : settings_.port_lines.Of(port);
    // A descriptor that carries an rlogin connection is read as one.
    if (settings_.caller_protocol == "rlogin" && name.starts_with("fd:")) {
      name.replace(0, 3, "rlogin:");
    }
    std::string error;
    if (!lines_.Open(serial_, name, speed, error, window_line_)) {
      // The sysop's line below "Unable to open port": why, in the line's own words.
      if (!error.empty()) port_problem_ = "KERBLO: " + error + ".";
      return false;
    }
    d.console.AttachLine(&caller_line_);
    // A local caller on stdio sits at the BBS's console, which is the line; so
    // does a DOOR32.SYS console caller on the line KERBLO_COM<N> names.
    d.console.SetLineIsLocalConsole(caller_on_stdio_ || console_on_port_line_);
    return true;
  };
  hooks.caller_window = [this](Door& d) -> std::optional<WindowSize> {
    // A client answers the question for its window at once when it answers at
    // all; one that does not is not waited on for long.
    constexpr std::chrono::milliseconds kWindowAnswerWait(500);
    if (window_line_ == nullptr) return ParseWindowSize(settings_.caller_window);
    // What is written so far goes out first: the caller does not wait for
    // the answer to see the greeting begin.
    d.console.DoorFlush();
    return window_line_->WaitForWindowSize(kWindowAnswerWait);
  };
  hooks.close_port = [this](Door& d) {
    window_line_ = nullptr;
    d.console.AttachLine(nullptr);
    serial_.ClosePort(false);  // DTR stays up: the modem keeps the call for the BBS
  };
  hooks.main_menu = [&menu](Door& visit) { return MainMenu(visit, menu); };
  hooks.load_player = [this](Door& visit) {
    // The caller is listed as in the door before the record is looked for, so
    // that the sysop's tool, which looks under the same lock, either sees the
    // caller or has finished before the record is read.
    const Presence who{visit.info.NodeNumber, settings_.process_id, settings_.started_at,
                       std::string(StoredName(visit.info.CallerName))};
    if (presence_.Take(record_files_, who)) player_.presence = &presence_;
    return LoadVisitRecord(visit.console, record_files_, visit.info.CallerName, player_);
  };
  hooks.save_player = [this](Door&) {
    Outcome saved = SaveVisitRecord(record_files_, player_);
    player_.presence = nullptr;
    presence_.Release();
    return saved;
  };
  hooks.write_bulletins = [this](Door&) { return WriteBulletins(record_files_); };

  const int exit_code = RunDoor(command_, door, hooks);
  console.DoorFlush();
  window_line_ = nullptr;
  serial_.ClosePort(false);  // already released on every way out
  return exit_code;
}

}  // namespace kerblo
