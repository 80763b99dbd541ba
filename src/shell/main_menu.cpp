// MainMenu, its time report and the choice it reads.
#include "shell/main_menu.h"

#include "door/prompts.h"
#include "door/status_line.h"
#include "door/watchdog.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// The left bar sets no colour of its own; MainMenu selects cyan before it calls here. The heading
// is as wide as the closing rule: 9 bars, "[", the 9 letters of the title, "]" and 9 bars make 29
// columns, so a new title needs other bar counts.
void DrawMenu(Door& door) {
  DoorConsole& con = door.console;
  const std::string bar = Cp437FromUtf8("═");
  auto bars = [&bar](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += bar;
    return s;
  };
  con.DoorWrite(bars(9) + "[");
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite("Main Menu");
  con.DoorColor(PcColor::kCyan);
  con.DoorWriteLn("]" + bars(9));
  con.DoorNewLine();
  con.DoorWriteLn("      <P>lay Kerblo! ");
  con.DoorWriteLn("      <V>iew Rankings");
  con.DoorWriteLn("      <H>ow to play");
  con.DoorWriteLn(door.state.LauncherMode ? "      <Q>uit to DOS" : "      <Q>uit to BBS");
  con.DoorNewLine();
  con.DoorWriteLn(bars(29));
}

// The lines per page of the help viewer: the caller's page length less the line
// the question takes, kept to eight bits (a page length of 0 gives 255).
std::uint8_t HelpLinesPerPage(const DoorInfo& info) {
  return static_cast<std::uint8_t>(info.PageLength - 1);
}

}  // namespace

// CheckTime can set LeaveNow, so the test comes after it and a caller who must go gets no report.
// The minutes go to locals, apart from the figures MainMenu keeps in the state.
void ShowTimeReport(Door& door) {
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  CheckTime(door, time_on, time_left);
  if (door.state.LeaveNow) return;
  DoorConsole& con = door.console;
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite("You have been on for ");
  con.DoorColor(PcColor::kLightBlue);
  con.DoorWrite(MinutesText(time_on));
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite(" minute(s) with ");
  con.DoorColor(PcColor::kLightBlue);
  con.DoorWrite(MinutesText(time_left));
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWriteLn(" remaining.");
}

bool MenuChoice(Door& door, const MenuHooks& hooks, int& file_error) {
  file_error = 0;
  DoorState& state = door.state;
  if (state.LeaveNow) return true;
  DoorConsole& con = door.console;
  con.DoorColor(PcColor::kWhite);
  con.DoorWrite("[**] MAIN MENU: ");
  con.DoorColor(PcColor::kLightBlue);

  std::uint8_t key = 0;
  bool done = false;
  while (!done && !state.LeaveNow) {
    key = WaitForKey(door);
    // The wait can also end because the caller must leave; the key is then not acted on.
    if (state.LeaveNow) break;
    switch (key) {
      case 'Q':
        con.DoorWriteLn("Quit");
        done = true;
        break;
      case 'P':
        // This break leaves only the switch: done stays false, nothing is echoed and the loop
        // waits for the next key.
        if (!hooks.play_game) break;
        con.DoorWriteLn("Play");
        hooks.play_game();
        done = true;
        PauseForKey(door);
        break;
      case 'V':
        if (!hooks.view_rankings) break;
        file_error = hooks.view_rankings().ExitCode;
        done = true;
        // The pause lets the caller read the rankings before MainMenu clears the screen. After a
        // file failure the program ends, so there is no pause.
        if (file_error == 0) PauseForKey(door);
        break;
      case 'H':
        if (!hooks.view_text_file) break;
        con.DoorWriteLn("How to Play");
        con.DoorNewLine();
        hooks.view_text_file(kHelpFileName, HelpLinesPerPage(door.info));
        done = true;
        break;
      default:
        break;  // not a choice: wait for the next key
    }
  }
  // P, V and H set done too but give false, so that MainMenu draws the menu again; LeaveNow raised
  // during a choice still gives true.
  return state.LeaveNow || file_error != 0 || (done && key == 'Q');
}

Outcome MainMenu(Door& door, const MenuHooks& hooks) {
  DoorState& state = door.state;
  DoorConsole& con = door.console;
  for (;;) {
    CheckTime(door, state.TimeOn, state.TimeLeft);
    con.DoorColor(PcColor::kCyan);
    // RunDoor clears MenuShown, so the first menu appears below the introduction and welcome; only
    // later rounds clear the screen.
    if (state.MenuShown) {
      con.DoorClearScreen();
      ShowStatusLine(door, state.TimeOn, state.TimeLeft, 0);
    }
    state.MenuShown = true;
    DrawMenu(door);
    ShowTimeReport(door);
    int file_error = 0;
    // When the caller simply leaves, file_error is 0 and the Outcome carries no failure.
    if (MenuChoice(door, hooks, file_error)) return Outcome{file_error};
  }
}

}  // namespace kerblo
