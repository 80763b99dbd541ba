// ViewRankings and its rows.
#include "records/rankings_view.h"

#include <array>
#include <functional>
#include <string_view>

#include "door/status_line.h"
#include "door/watchdog.h"
#include "records/rank_columns.h"

namespace kerblo {
namespace {

// Runs the dialogue that lets a caller pick a ranking order, then prints the matching list and the
// caller's own row. The public overloads differ in how they save the caller's record: each wraps
// its save in a callback and hands it to one shared routine. That routine turns the key pressed
// into a RankKey, which then picks the echo, title label, column header and sort order. For the
// board's own list the save must come before the table is loaded, because the ranks are read back
// from the record file.
PcColor ColumnColor(RankColumn column) {
  switch (column) {
    case RankColumn::kName:
      return PcColor::kWhite;
    case RankColumn::kExperience:
      return PcColor::kLightCyan;
    case RankColumn::kTitle:
      return PcColor::kLightRed;
    case RankColumn::kGames:
      return PcColor::kLightBlue;
    case RankColumn::kWins:
      return PcColor::kLightGreen;
    case RankColumn::kScore:
      return PcColor::kLightRed;
    case RankColumn::kAverage:
      return PcColor::kYellow;
    case RankColumn::kHigh:
      return PcColor::kWhite;
  }
  // Reached only by a value outside the listed columns; the switch has no default, so compilers
  // can warn when a new column lacks a case.
  return PcColor::kWhite;
}

// The league's choice and its echo.
constexpr PcColor kLeagueColor = PcColor::kLightMagenta;

struct KeyChoice {
  std::string_view menu_line;  // the line in the list of choices
  std::string_view echo;       // written back once chosen
  std::string_view label;      // the title bar's 12 characters
  PcColor color;
};

// Indexed directly by RankKey, so the order of the entries must match the keys: entry 0 is
// experience, entries 1 to 4 the levels.
constexpr std::array<KeyChoice, 5> kChoices = {{
    {"   0:Experience", "Experience", " Experience ", PcColor::kWhite},
    {"   1:Insane", "Insane.", "   Insane   ", PcColor::kLightBlue},
    {"   2:Championship", "Championship.", "Championship", PcColor::kLightRed},
    {"   3:Intermediate", "Intermediate.", "Intermediate", PcColor::kYellow},
    {"   4:Novice", "Novice.", "   Novice   ", PcColor::kLightGreen},
}};

// Keys until one of "0" to "4" arrives or the visit must end.
std::uint8_t WaitForRankKey(Door& door) {
  std::uint8_t key_char = 0;
  while (!door.state.LeaveNow) {
    key_char = WaitForKey(door);
    if (key_char >= '0' && key_char <= '4') break;
  }
  // When LeaveNow ends the loop this may be 0 or some unrelated key, so the caller must test
  // LeaveNow before using it as a digit.
  return key_char;
}

}  // namespace

void WriteRankTitleBar(DoorConsole& console, std::string_view name, PcColor name_color,
                       RankKey key) {
  // The name's bracket closes at the same column whatever its length.
  constexpr int kNameEnds = 46;
  console.DoorColor(PcColor::kCyan);
  // The 2 stands for the brackets: "View Rankings" has 13 characters, so the rule takes 46 - 2 -
  // 13 = 31. A name longer than 44 would make the count negative.
  console.DoorWrite(DoubleRule(kNameEnds - 2 - static_cast<int>(name.size())) + "[");
  console.DoorColor(name_color);
  console.DoorWrite(name);
  console.DoorColor(PcColor::kCyan);
  console.DoorWrite("]" + DoubleRule(17) + "[");
  console.DoorColor(PcColor::kYellow);
  // The key is not range-checked here; it must be 0 to 4.
  console.DoorWrite(kChoices[key].label);
  console.DoorColor(PcColor::kCyan);
  console.DoorWriteLn("]" + DoubleRule(2));
}

void ShowRankLine(DoorConsole& console, const PlayerRecord& record, RankKey key) {
  for (const RankCell& cell : RankRowCells(record, key)) {
    console.DoorColor(ColumnColor(cell.column));
    console.DoorWrite(cell.text);
  }
  console.DoorNewLine();
}

namespace {

// The view, with save run before the record file is read; current_player is
// read only after it.
Outcome ShowRankings(Door& door, const RecordFiles& files, const PlayerRecord& current_player,
                     const std::function<Outcome()>& save, const LeagueOffer& offer) {
  DoorConsole& console = door.console;
  console.DoorWriteLn("View Rankings.");
  console.DoorNewLine();
  console.DoorNewLine();
  for (const KeyChoice& choice : kChoices) {
    console.DoorColor(choice.color);
    console.DoorWriteLn(choice.menu_line);
  }
  if (offer.league != nullptr) {
    console.DoorColor(kLeagueColor);
    // Cutting the name at 50 characters bounds the line at 22 + 50 + 1 = 73 columns.
    console.DoorWriteLn("   L:League rankings (" + offer.league->Standings.League.substr(0, 50) +
                        ")");
  }
  console.DoorNewLine();
  console.DoorColor(PcColor::kCyan);
  console.DoorWrite("View wich rankings? ");

  bool league = false;
  std::uint8_t key_char = 0;
  while (!door.state.LeaveNow) {
    key_char = WaitForKey(door);
    // Other keys are ignored without an echo, and L counts only when a league was offered.
    if (door.state.LeaveNow || (key_char >= '0' && key_char <= '4')) break;
    if (offer.league != nullptr && (key_char == 'L' || key_char == 'l')) {
      league = true;
      break;
    }
  }
  // Leaving at the menu counts as success, and the save is not run.
  if (door.state.LeaveNow) return Outcome{};
  if (league) {
    // The league's lists come in the same orders: the order is asked next.
    console.DoorColor(kLeagueColor);
    console.DoorWriteLn("League.");
    console.DoorColor(PcColor::kCyan);
    console.DoorWrite("View which league rankings (0-4)? ");
    key_char = WaitForRankKey(door);
    if (door.state.LeaveNow) return Outcome{};
  }
  // Only '0' to '4' can get this far, so '3' gives key 3, Intermediate.
  const auto key = static_cast<RankKey>(key_char - '0');
  console.DoorColor(kChoices[key].color);
  console.DoorWriteLn(kChoices[key].echo);

  ShowStatusLine(door, door.state.TimeOn, door.state.TimeLeft, 0);
  console.DoorNewLine();
  console.DoorNewLine();
  console.DoorNewLine();
  console.DoorClearScreen();
  ShowStatusLine(door, door.state.TimeOn, door.state.TimeLeft, 0);

  // The league's list returns before the save and the load below, so this path does neither.
  if (league) {
    ShowLeagueRankings(console, *offer.league, current_player, key, offer.now);
    console.DoorNewLine();
    console.DoorNewLine();
    return Outcome{};
  }

  WriteRankTitleBar(console, "View Rankings", PcColor::kLightCyan, key);
  console.DoorNewLine();
  console.DoorWriteLn(key == 0 ? kExperienceHeader : kLevelHeader);

  if (Outcome saved = save(); !saved.Ok()) return saved;
  Rankings rankings;
  if (Outcome loaded = LoadRankings(files, key, rankings); !loaded.Ok()) return loaded;
  // Slot 0 is unused, so rows start at 1; 7 records read give 7 rows, 15 give 10, and none gives
  // no rows.
  for (int slot = 1; slot <= rankings.RowsShown(); ++slot) {
    ShowRankLine(console, rankings.RankTable[slot], key);
  }

  console.DoorNewLine();
  console.DoorColor(PcColor::kCyan);
  console.DoorWriteLn("Your stats: ");
  // Read through the reference after the save, so a save that updates the record shows its result
  // here.
  ShowRankLine(console, current_player, key);
  console.DoorColor(PcColor::kCyan);
  console.DoorWriteLn(DoubleRule(79));
  console.DoorNewLine();
  console.DoorNewLine();
  return Outcome{};
}

}  // namespace

Outcome ViewRankings(Door& door, const RecordFiles& files, const PlayerRecord& current_player,
                     RecordPlace* place) {
  return ViewRankings(door, files, current_player, place, LeagueOffer{});
}

Outcome ViewRankings(Door& door, const RecordFiles& files, const PlayerRecord& current_player,
                     RecordPlace* place, const LeagueOffer& offer) {
  // Capturing by reference is sound because the callback runs only during this call.
  return ShowRankings(
      door, files, current_player, [&] { return SavePlayer(files, current_player, place); }, offer);
}

Outcome ViewRankings(Door& door, const RecordFiles& files, VisitRecord& visit,
                     const LeagueOffer& offer) {
  return ShowRankings(
      door, files, visit.current, [&] { return SaveVisitRecord(files, visit); }, offer);
}

}  // namespace kerblo
