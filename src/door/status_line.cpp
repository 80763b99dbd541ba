// The sysop's status lines on rows 24 and 25 of the local screen.
#include "door/status_line.h"

#include <string>

#include "terminal/text_util.h"

namespace kerblo {
namespace {

// The level field; an unknown level writes nothing at all, not even filler.
std::string LevelField(int level) {
  // Indexed by the level number, so the order must stay 0 for none, then 1 Insane to 4 Novice.
  static const char* const kLevels[] = {"[n/a]", "[Insane]", "[Champion]", "[Intermed]",
                                        "[Novice]"};
  if (level < 0 || level > 4) return "";
  return PadText(kLevels[level], 10);
}

}  // namespace

void ShowStatusLine(Door& door, std::int32_t time_on, std::int32_t time_left, int level) {
  if (door.state.LauncherMode) return;
  LocalScreen& screen = door.console.Screen();
  const bool ansi = door.console.AnsiEnabled();
  // Taken before anything is drawn; the ANSI branch at the end puts the cursor back here.
  const int x = screen.WhereX();
  const int y = screen.WhereY();
  // Without ANSI the last call left the window at rows 1 to 23, so rows 24 and 25 need the full
  // window again. This also clears the screen.
  if (!ansi) {
    screen.SetWindow(1, 1, 80, 25);
    screen.ClrScr();
  }
  screen.GotoXY(1, 24);
  screen.SetTextColor(14);
  screen.SetTextBackground(1);
  const DoorInfo& info = door.info;
  const std::string bps =
      info.ConnectBps == 0 ? std::string("[Local]") : "[" + NumberText(info.ConnectBps) + "]";
  // The fields add up to 79 columns for a known level: 25 + 4 + 10, then 4 + 10, 6 + 10 and 10.
  screen.Write(PadText(info.CallerName, 25) + "BPS=" + PadText(bps, 10) +
               "DTE=" + PadText("[" + NumberText(info.PortBps) + "]", 10) +
               "LEVEL=" + LevelField(level) + PadText(" F8=Exit ", 10));
  screen.GotoXY(1, 25);
  screen.Write("SEC=" + PadText("[" + NumberText(info.SecurityLevel) + "]", 21) +
               "Time On=" + PadText("[" + MinutesText(time_on) + " Minute(s)]", 20) +
               "Time Left=" + PadText("[" + MinutesText(time_left) + "]", 16));
  if (!ansi) {
    // Keeps later output in rows 1 to 23, off the status lines.
    screen.SetWindow(1, 1, 80, 23);
    screen.SetTextColor(15);
    screen.SetTextBackground(0);
  } else {
    screen.GotoXY(x, y);
  }
}

}  // namespace kerblo
